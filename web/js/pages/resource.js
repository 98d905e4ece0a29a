// The page of one resource, drawn from the description of its routes: filters from the list route's
// query parameters, columns from its reply schema (or from the rows it sends), add and edit forms
// from the body of the add and edit routes with their validation rules, delete with a confirmation.
// Flat lists page; tree tables (rows with a parent field, or rows that hold their children) show as
// trees.

import { call, ApiError } from '../api.js';
import { checkField, operation, rowSchema } from '../describe.js';
import { dictEntries, forgetDicts } from '../dicts.js';
import { h, fill, dialog, confirmBox, toast } from '../dom.js';
import { may } from '../perms.js';
import { HIDDEN, labelOf } from '../resources.js';

const PAGING = new Set(['pageNum', 'pageSize', 'orderBy', 'orderByColumn', 'isAsc', 'beginTime', 'endTime']);
const MAX_COLUMNS = 9;

/// The rows of a list reply: the reply itself when it is a list, else its first list member.
export function rowsOf(data) {
  if (Array.isArray(data)) return data;
  for (const value of Object.values(data || {})) if (Array.isArray(value)) return value;
  return [];
}

function isScalar(v) {
  return v === null || ['string', 'number', 'boolean'].includes(typeof v);
}

function snake(name) {
  return name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
}

/// Options of a field, from a dictionary, an enumeration or an "in" rule; null for a free field.
async function optionsOf(res, field, extra) {
  if (extra?.[field.name]) return extra[field.name];
  if (res.dicts?.[field.name]) return dictEntries(res.dicts[field.name]);
  if (res.enums?.[field.name]) return Object.entries(res.enums[field.name]).map(([value, label]) => ({ value, label }));
  const list = field.enumValues || field.rules.find((r) => r.word === 'in')?.args;
  return list ? list.map((v) => ({ value: String(v), label: String(v) })) : null;
}

/// Shows a cell: dictionary-coded and enumerated values by their labels, everything as text.
async function cellText(res, name, value) {
  if (value === null || value === undefined) return '';
  if (res.dicts?.[name]) {
    const entry = (await dictEntries(res.dicts[name])).find((e) => e.value === String(value));
    if (entry) return entry.label;
  }
  if (res.enums?.[name]?.[value] !== undefined) return res.enums[name][value];
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

// Columns: as the page names them, else the described row, else the first row's plain values, else
// (an empty list) the key and what the add form takes.
function columnsOf(res, listOp, rows, addOp) {
  if (res.columns) return res.columns;
  const described = rowSchema(listOp?.reply);
  let names = described ? Object.keys(described) : Object.keys(rows[0] || {}).filter((k) => isScalar(rows[0][k]));
  if (!names.length && addOp) names = [res.key, ...addOp.body.filter((f) => f.type !== 'array' && f.type !== 'object').map((f) => f.name)];
  return names.filter((n) => !HIDDEN.has(n)).slice(0, MAX_COLUMNS);
}

// A tree of rows from flat rows with parent ids, or the rows as sent when they hold their children.
function treeOf(res, rows) {
  if (res.tree?.children) return rows;
  const { id, pid } = res.tree;
  const byId = new Map(rows.map((r) => [r[id], { ...r, children: [] }]));
  const top = [];
  for (const node of byId.values()) {
    const parent = byId.get(node[pid]);
    if (parent) parent.children.push(node);
    else top.push(node);
  }
  return top;
}

function flatten(nodes, depth = 0, out = []) {
  for (const node of nodes || []) {
    out.push({ row: node, depth });
    flatten(node.children, depth + 1, out);
  }
  return out;
}

/// Draws the page of `res` into `root`. `opts.fixed`: list parameters the page always sends;
/// `opts.rowActions(row, reload)`: extra buttons per row; `opts.toolbar(reload)`: extra buttons;
/// `opts.formOptions()`: choices per form field ({ name: [{ value, label }] }); `opts.decorate(row)`:
/// the row as shown (computed columns).
export async function resourcePage(root, res, opts = {}) {
  const listOp = operation(res.list, 'GET');
  const addOp = res.add ? operation(res.add, 'POST') || operation(res.add) : null;
  const editOp = res.edit ? operation(res.edit, 'PUT') || operation(res.edit) : null;
  const delOp = res.del ? operation(res.del, 'DELETE') || operation(res.del) : null;
  const editKey = editKeyOf(res, addOp, editOp);
  const paged = Boolean(listOp?.query.some((f) => f.name === 'pageNum')) && !res.tree;
  const orderField = listOp?.query.find((f) => f.name === 'orderByColumn' || f.name === 'orderBy')?.name;
  const hasRange = Boolean(listOp?.query.some((f) => f.name === 'beginTime'));
  const state = { pageNum: 1, pageSize: 10, filters: {}, order: null };

  const table = h('table', { class: 'grid' });
  const pager = h('div', { class: 'pager' });
  const status = h('p', { class: 'status', role: 'alert' });

  async function reload() {
    const params = { ...state.filters, ...(opts.fixed || {}) };
    if (paged) Object.assign(params, { pageNum: state.pageNum, pageSize: state.pageSize });
    if (state.order && orderField === 'orderBy') params.orderBy = `${snake(state.order.name)} ${state.order.dir}`;
    if (state.order && orderField === 'orderByColumn') Object.assign(params, { orderByColumn: snake(state.order.name), isAsc: state.order.dir });
    let data;
    try {
      data = await call('GET', res.list, params);
      fill(status);
    } catch (e) {
      fill(status, e.message);
      return;
    }
    const rows = opts.decorate ? rowsOf(data).map(opts.decorate) : rowsOf(data);
    await drawTable(rows);
    if (paged) drawPager(Number(data?.total ?? rows.length));
    table.dataset.loads = String(Number(table.dataset.loads || 0) + 1);
  }

  async function drawTable(rows) {
    const columns = columnsOf(res, listOp, rows, addOp);
    const head = h('tr', {}, columns.map((name) => {
      const label = labelOf(null, name);
      if (!orderField) return h('th', {}, label);
      const dir = state.order?.name === name ? state.order.dir : '';
      return h('th', { class: 'sortable', 'aria-sort': dir ? `${dir}ending` : null, onclick: () => {
        state.order = { name, dir: dir === 'asc' ? 'desc' : 'asc' };
        reload();
      } }, label, dir === 'asc' ? ' ▲' : dir === 'desc' ? ' ▼' : '');
    }), h('th', { class: 'actions' }, '操作'));
    const entries = res.tree ? flatten(treeOf(res, rows)) : rows.map((row) => ({ row, depth: 0 }));
    const body = [];
    for (const { row, depth } of entries) {
      const cells = [];
      for (const [i, name] of columns.entries()) {
        const text = await cellText(res, name, row[name]);
        const toggle = i === 0 && row.children?.length ? h('button', { type: 'button', class: 'fold', 'aria-expanded': 'true', 'aria-label': '展开或收起', onclick: fold }, '▾') : null;
        cells.push(h('td', i === 0 && depth ? { class: `depth-${Math.min(depth, 6)}` } : {}, toggle, text));
      }
      body.push(h('tr', { dataset: { key: String(row[res.key] ?? ''), depth: String(depth) } }, cells, h('td', { class: 'actions' }, rowButtons(row))));
    }
    if (!entries.length) body.push(h('tr', {}, h('td', { colspan: columns.length + 1, class: 'empty' }, '暂无数据')));
    fill(table, h('thead', {}, head), h('tbody', {}, body));
  }

  // Shows or hides the rows below a tree row (those after it that lie deeper).
  function fold(e) {
    const button = e.currentTarget;
    const open = button.getAttribute('aria-expanded') !== 'true';
    button.setAttribute('aria-expanded', String(open));
    button.textContent = open ? '▾' : '▸';
    const tr = button.closest('tr');
    const depth = Number(tr.dataset.depth);
    for (let next = tr.nextElementSibling; next && Number(next.dataset.depth) > depth; next = next.nextElementSibling) {
      next.hidden = !open;
      const inner = next.querySelector('button.fold');
      if (inner) {
        inner.setAttribute('aria-expanded', String(open));
        inner.textContent = open ? '▾' : '▸';
      }
    }
  }

  function rowButtons(row) {
    const buttons = [];
    if (editOp && may(res.edit)) buttons.push(h('button', { type: 'button', class: 'link', onclick: () => openForm('edit', row) }, '修改'));
    if (delOp && may(res.del)) buttons.push(h('button', { type: 'button', class: 'link danger', onclick: () => remove(row) }, '删除'));
    if (res.detail && may(res.detail)) buttons.push(h('button', { type: 'button', class: 'link', onclick: () => showDetail(row) }, '详情'));
    if (opts.rowActions) buttons.push(...opts.rowActions(row, reload));
    return buttons;
  }

  // Every plain value of a record, read from the detail route, as a list of labelled texts.
  async function showDetail(row) {
    const param = operation(res.detail, 'GET')?.query[0]?.name || res.key;
    let record;
    try {
      record = await call('GET', res.detail, { [param]: row[res.key] });
    } catch (e) {
      return toast(e.message, 'error');
    }
    // A reply that wraps the record ({ info: { ... } }) shows the record.
    const inner = record && record[res.key] === undefined
      ? Object.values(record).find((v) => v && typeof v === 'object' && v[res.key] !== undefined) : null;
    const entries = Object.entries(inner || record || {}).filter(([name]) => !HIDDEN.has(name));
    const items = [];
    for (const [name, value] of entries) {
      items.push(h('dt', {}, labelOf(null, name)), h('dd', {}, await cellText(res, name, value)));
    }
    await dialog(`${res.title}详情`, () => h('dl', { class: 'facts detail' }, items));
  }

  function drawPager(total) {
    const pages = Math.max(1, Math.ceil(total / state.pageSize));
    const go = (n) => () => {
      state.pageNum = n;
      reload();
    };
    fill(pager,
      h('span', {}, `共 ${total} 条`),
      h('button', { type: 'button', disabled: state.pageNum <= 1, onclick: go(state.pageNum - 1) }, '上一页'),
      h('span', {}, `${state.pageNum} / ${pages}`),
      h('button', { type: 'button', disabled: state.pageNum >= pages, onclick: go(state.pageNum + 1) }, '下一页'),
      h('select', { 'aria-label': '每页条数', onchange: (e) => {
        state.pageSize = Number(e.target.value);
        state.pageNum = 1;
        reload();
      } }, [10, 20, 50].map((n) => h('option', { value: n, selected: n === state.pageSize || null }, `${n} 条/页`))));
  }

  async function remove(row) {
    const title = row[columnsOf(res, listOp, [row], addOp).find((c) => c !== res.key)] ?? row[res.key];
    if (!(await confirmBox(`确定删除“${title}”吗？`))) return;
    const param = delOp.query[0]?.name || delOp.body[0]?.name || 'ids';
    const field = [...delOp.query, ...delOp.body].find((f) => f.name === param);
    const value = row[res.key];
    try {
      const text = await call(delOp.method, res.del, { [param]: field?.type === 'array' ? [value] : value });
      toast(typeof text === 'string' ? text : '删除成功');
      forgetDicts();
      reload();
    } catch (e) {
      toast(e.message, 'error');
    }
  }

  async function openForm(mode, row) {
    const op = mode === 'add' ? addOp : editOp;
    let initial = { ...(opts.fixed || {}) };
    if (mode === 'edit') initial = await recordOf(row);
    if (initial === null) return;
    const extra = opts.formOptions ? await opts.formOptions(mode, initial) : {};
    if (mode === 'edit') initial = withAliases(res, initial, editKey);
    const saved = await formDialog({ ...res, editKey }, op, mode === 'add' ? res.add : res.edit, mode, initial, extra);
    if (saved) {
      forgetDicts();
      reload();
    }
  }

  // The whole record for the edit form: from the detail route when there is one, else the row.
  async function recordOf(row) {
    const getOp = res.get ? operation(res.get, 'GET') : null;
    if (!getOp) return { ...row };
    const param = getOp.query[0]?.name || res.key;
    try {
      const data = await call('GET', res.get, { [param]: row[res.key] });
      const record = res.rowOf ? res.rowOf(data) : data;
      if (record && typeof record === 'object' && !Array.isArray(record)) {
        if (record[res.key] !== undefined || res.rowOf) return { ...row, ...record };
        const inner = Object.values(record).find((v) => v && typeof v === 'object' && v[res.key] !== undefined);
        if (inner) return { ...row, ...inner };
      }
      return { ...row };
    } catch (e) {
      toast(e.message, 'error');
      return null;
    }
  }

  // The filter bar from the list's query parameters.
  async function filterBar() {
    const skip = new Set([...PAGING, ...(res.hideFilters || []), ...Object.keys(opts.fixed || {})]);
    const fields = (listOp?.query || []).filter((f) => !skip.has(f.name) && f.type !== 'array');
    const controls = [];
    for (const field of fields) {
      const options = await optionsOf(res, field);
      const label = labelOf(field);
      const input = options
        ? h('select', { name: field.name }, h('option', { value: '' }, '全部'), options.map((o) => h('option', { value: o.value }, o.label)))
        : h('input', { name: field.name, type: 'search', placeholder: label });
      controls.push(h('label', {}, h('span', {}, label), input));
    }
    if (hasRange) {
      controls.push(h('label', {}, h('span', {}, '开始日期'), h('input', { name: 'beginTime', type: 'date' })));
      controls.push(h('label', {}, h('span', {}, '结束日期'), h('input', { name: 'endTime', type: 'date' })));
    }
    if (!controls.length) return null;
    const form = h('form', { class: 'filters', onsubmit: (e) => {
      e.preventDefault();
      state.filters = Object.fromEntries([...new FormData(form)].filter(([, v]) => v !== ''));
      state.pageNum = 1;
      reload();
    } }, controls, h('button', { type: 'submit' }, '搜索'), h('button', { type: 'reset', onclick: () => setTimeout(() => form.requestSubmit()) }, '重置'));
    return form;
  }

  const toolbar = h('div', { class: 'toolbar' });
  if (addOp && may(res.add)) toolbar.append(h('button', { type: 'button', class: 'primary', onclick: () => openForm('add', null) }, '新增'));
  if (res.clear && may(res.clear)) {
    toolbar.append(h('button', { type: 'button', class: 'danger', onclick: async () => {
      if (!(await confirmBox('确定清空全部记录吗？'))) return;
      try {
        toast(await call('DELETE', res.clear, {}));
        reload();
      } catch (e) {
        toast(e.message, 'error');
      }
    } }, '清空'));
  }
  if (opts.toolbar) toolbar.append(...opts.toolbar(reload));
  fill(root, h('h2', {}, res.title), await filterBar(), toolbar, status, h('div', { class: 'scroll' }, table), pager);
  await reload();
  return { reload };
}

// The field that names the record in an edit: the one the edit route has beyond the add route's.
function editKeyOf(res, addOp, editOp) {
  if (!editOp) return res.key;
  const added = new Set((addOp?.body || []).map((f) => f.name));
  return editOp.body.find((f) => !added.has(f.name))?.name || res.key;
}

// The record as the edit form names its fields: form names that differ from the row's take the row's
// values, and the edit key takes the row's key.
function withAliases(res, record, editKey) {
  const out = { ...record, [editKey]: record[res.key] };
  for (const [formName, rowName] of Object.entries(res.aliases || {})) {
    if (out[formName] === undefined) out[formName] = record[rowName];
  }
  return out;
}

/// The add or edit form of a route's body fields; resolves true once the server accepted it.
export async function formDialog(res, op, path, mode, initial, extra = {}) {
  const fields = op.body.length ? op.body : op.query;
  const controls = new Map();
  const rows = [];
  for (const field of fields) {
    if (mode === 'edit' && field.name === res.editKey) continue;
    const control = await controlOf(res, field, initial[field.name], extra);
    controls.set(field.name, control);
    rows.push(h('div', { class: 'field', dataset: { field: field.name } },
      h('label', { for: `f-${field.name}` }, labelOf(field), field.required ? h('span', { class: 'req' }, '*') : null),
      control.el, control.error));
  }
  const formError = h('p', { class: 'form-error', role: 'alert' });
  return dialog(mode === 'add' ? `新增${res.title}` : `修改${res.title}`, (close) => {
    const form = h('form', { class: 'form', novalidate: true, onsubmit: async (e) => {
      e.preventDefault();
      fill(formError);
      const payload = mode === 'edit' ? pick(initial, fields) : {};
      let refused = false;
      for (const field of fields) {
        const control = controls.get(field.name);
        if (!control) continue;
        const value = control.read();
        const message = checkField(field, value, labelOf(field));
        fill(control.error, message || '');
        if (message) refused = true;
        else payload[field.name] = typed(field, value);
      }
      if (refused) return;
      try {
        const text = await call(op.method, path, payload);
        toast(typeof text === 'string' ? text : '保存成功');
        close(true);
      } catch (err) {
        if (!(err instanceof ApiError)) throw err;
        showRefusal(err.message, fields, controls, formError);
      }
    } }, rows, formError, h('div', { class: 'actions' },
      h('button', { type: 'button', onclick: () => close(false) }, '取消'),
      h('button', { type: 'submit', class: 'primary' }, '确定')));
    return form;
  });
}

// The server's refusal beside the field it names (by label or name), else above the buttons.
function showRefusal(message, fields, controls, formError) {
  const named = fields.find((f) => controls.has(f.name) && (message.includes(labelOf(f)) || message.includes(f.name)));
  if (named) fill(controls.get(named.name).error, message);
  else fill(formError, message);
}

function pick(record, fields) {
  const out = {};
  for (const f of fields) if (record[f.name] !== undefined && record[f.name] !== null) out[f.name] = record[f.name];
  return out;
}

function typed(field, value) {
  if (value === '' || value === undefined) return field.type === 'string' ? '' : undefined;
  if (field.type === 'integer' || field.type === 'number') return Number(value);
  if (field.type === 'boolean') return Boolean(value);
  if (field.type === 'array') return value.map((v) => (field.itemType === 'integer' ? Number(v) : v));
  return value;
}

async function controlOf(res, field, value, extra) {
  const id = `f-${field.name}`;
  const error = h('span', { class: 'error', 'aria-live': 'polite' });
  const options = await optionsOf(res, field, extra);
  if (field.type === 'array') {
    const chosen = new Set((value || []).map(String));
    if (options) {
      const boxes = options.map((o) => h('label', { class: 'check' }, h('input', { type: 'checkbox', value: o.value, checked: chosen.has(String(o.value)) }), o.label));
      return { el: h('div', { id, class: 'checks' }, boxes), error, read: () => boxes.map((b) => b.firstChild).filter((c) => c.checked).map((c) => c.value) };
    }
    const input = h('input', { id, value: (value || []).join(','), placeholder: '以逗号分隔' });
    return { el: input, error, read: () => input.value.split(',').map((s) => s.trim()).filter(Boolean) };
  }
  if (options) {
    const select = h('select', { id, name: field.name }, h('option', { value: '' }, '请选择'),
      options.map((o) => h('option', { value: o.value, selected: value !== undefined && value !== null && String(value) === String(o.value) }, o.label)));
    return { el: select, error, read: () => select.value };
  }
  if (field.type === 'boolean') {
    const box = h('input', { id, type: 'checkbox', checked: Boolean(value) });
    return { el: box, error, read: () => box.checked };
  }
  const long = /remark|content|describe|params/i.test(field.name);
  const attrs = { id, name: field.name, value: value ?? '' };
  if (field.type === 'integer' || field.type === 'number') attrs.inputmode = 'numeric';
  if (/password/i.test(field.name)) attrs.type = 'password';
  const input = h(long ? 'textarea' : 'input', attrs);
  if (long) input.value = value ?? '';
  return { el: input, error, read: () => input.value.trim() };
}
