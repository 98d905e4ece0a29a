// The code generator: the imported tables, importing more from the database, editing a table's
// settings and columns, previewing the code and generating it.

import { call, get } from '../api.js';
import { operation, checkField } from '../describe.js';
import { h, fill, dialog, toast, confirmBox } from '../dom.js';
import { may } from '../perms.js';
import { labelOf } from '../resources.js';
import { resourcePage, rowsOf } from './resource.js';

const BASE = '/system/tools/gen';
const TABLES = {
  list: `${BASE}/tableList`, del: `${BASE}/delete`, key: 'tableId',
  columns: ['tableId', 'tableName', 'tableComment', 'className', 'functionName', 'createTime', 'updateTime'],
};
const FLAGS = ['isInsert', 'isEdit', 'isList', 'isQuery', 'isRequired'];
const FLAG_LABELS = { isInsert: '插入', isEdit: '编辑', isList: '列表', isQuery: '查询', isRequired: '必填' };
const QUERY_TYPES = ['EQ', 'NE', 'GT', 'GTE', 'LT', 'LTE', 'LIKE', 'BETWEEN'];
const HTML_TYPES = ['input', 'textarea', 'select', 'radio', 'checkbox', 'datetime', 'imageUpload', 'fileUpload', 'editor'];

export function genPage(root, res) {
  return resourcePage(root, { ...TABLES, title: res.title }, {
    toolbar: (reload) => (may(`${BASE}/importTableSave`) ? [h('button', { type: 'button', class: 'primary', onclick: () => importTables(reload) }, '导入表')] : []),
    rowActions: (row, reload) => [
      may(`${BASE}/editSave`) ? h('button', { type: 'button', class: 'link', onclick: () => editTable(row, reload) }, '编辑') : null,
      may(`${BASE}/preview`) ? h('button', { type: 'button', class: 'link', onclick: () => preview(row) }, '预览') : null,
      may(`${BASE}/batchGenCode`) ? h('button', { type: 'button', class: 'link', onclick: () => generate(row) }, '生成代码') : null,
    ].filter(Boolean),
  });
}

async function importTables(reload) {
  let rows;
  try {
    rows = rowsOf(await get(`${BASE}/dataList`, { pageNum: 1, pageSize: 100 }));
  } catch (e) {
    return toast(e.message, 'error');
  }
  const boxes = rows.map((r) => h('label', { class: 'check' }, h('input', { type: 'checkbox', value: r.tableName }), `${r.tableName}（${r.tableComment || ''}）`));
  const error = h('p', { class: 'form-error', role: 'alert' });
  await dialog('导入表', (close) => h('form', { class: 'form', onsubmit: async (e) => {
    e.preventDefault();
    const tables = boxes.map((b) => b.firstChild).filter((c) => c.checked).map((c) => c.value);
    if (!tables.length) return fill(error, '请选择要导入的表');
    try {
      toast(await call('POST', `${BASE}/importTableSave`, { tables: tables.join(',') }));
      close(true);
      reload();
    } catch (err) {
      fill(error, err.message);
    }
  } }, h('div', { class: 'checks tall' }, boxes.length ? boxes : '没有可导入的表'), error,
  h('div', { class: 'actions' }, h('button', { type: 'button', onclick: () => close(false) }, '取消'), h('button', { type: 'submit', class: 'primary' }, '导入'))));
}

async function editTable(row, reload) {
  let data;
  try {
    data = await get(`${BASE}/columnList`, { tableId: row.tableId });
  } catch (e) {
    return toast(e.message, 'error');
  }
  const op = operation(`${BASE}/editSave`, 'PUT');
  const infoFields = (op?.body || []).filter((f) => f.type !== 'object' && !['tableId', 'params'].includes(f.name) && !f.name.startsWith('tree_'));
  const info = { ...data.info };
  const inputs = infoFields.map((f) => {
    const input = h('input', { id: `g-${f.name}`, value: info[f.name] ?? '' });
    const error = h('span', { class: 'error' });
    return { f, input, error, el: h('div', { class: 'field' }, h('label', { for: `g-${f.name}` }, labelOf(f)), input, error) };
  });
  const columns = (data.rows || []).map((c) => ({ ...c }));
  const grid = h('table', { class: 'grid compact' },
    h('thead', {}, h('tr', {}, h('th', {}, '列名'), h('th', {}, '描述'), h('th', {}, '类型'), FLAGS.map((k) => h('th', {}, FLAG_LABELS[k])), h('th', {}, '查询方式'), h('th', {}, '显示类型'), h('th', {}, '字典类型'))),
    h('tbody', {}, columns.map((c) => h('tr', {},
      h('td', {}, c.columnName),
      h('td', {}, h('input', { value: c.columnComment, oninput: (e) => { c.columnComment = e.target.value; } })),
      h('td', {}, c.columnType),
      FLAGS.map((k) => h('td', {}, h('input', { type: 'checkbox', checked: c[k] === '1', onchange: (e) => { c[k] = e.target.checked ? '1' : '0'; } }))),
      h('td', {}, h('select', { onchange: (e) => { c.queryType = e.target.value; } }, QUERY_TYPES.map((t) => h('option', { value: t, selected: c.queryType === t }, t)))),
      h('td', {}, h('select', { onchange: (e) => { c.htmlType = e.target.value; } }, HTML_TYPES.map((t) => h('option', { value: t, selected: c.htmlType === t }, t)))),
      h('td', {}, h('input', { value: c.dictType, oninput: (e) => { c.dictType = e.target.value; } }))))));
  const error = h('p', { class: 'form-error', role: 'alert' });
  await dialog(`编辑生成设置：${row.tableName}`, (close) => h('form', { class: 'form wide', onsubmit: async (e) => {
    e.preventDefault();
    let refused = false;
    for (const { f, input, error: err } of inputs) {
      const message = checkField(f, input.value.trim(), labelOf(f));
      fill(err, message || '');
      if (message) refused = true;
      else info[f.name] = input.value.trim();
    }
    if (refused) return;
    try {
      toast(await call('PUT', `${BASE}/editSave`, { ...info, tableId: row.tableId, columns }));
      close(true);
      reload();
    } catch (err) {
      fill(error, err.message);
    }
  } }, h('div', { class: 'grid-fields' }, inputs.map((i) => i.el)), h('div', { class: 'scroll' }, grid), error,
  h('div', { class: 'actions' }, h('button', { type: 'button', onclick: () => close(false) }, '取消'), h('button', { type: 'submit', class: 'primary' }, '保存'))));
}

async function preview(row) {
  let files;
  try {
    files = await get(`${BASE}/preview`, { tableId: row.tableId });
  } catch (e) {
    return toast(e.message, 'error');
  }
  const code = h('pre', { class: 'code' });
  const names = Object.keys(files || {});
  const tabs = names.map((name) => h('button', { type: 'button', class: 'tab', onclick: () => show(name) }, name));
  function show(name) {
    tabs.forEach((t) => t.classList.toggle('current', t.textContent === name));
    fill(code, String(files[name] ?? ''));
  }
  if (names.length) show(names[0]);
  await dialog(`预览：${row.tableName}`, () => h('div', { class: 'preview' }, h('div', { class: 'tabs' }, tabs), code));
}

async function generate(row) {
  if (!(await confirmBox(`确定为“${row.tableName}”生成代码吗？已有的文件会被覆盖。`))) return;
  try {
    toast(await call('PUT', `${BASE}/batchGenCode`, { ids: [row.tableId] }));
  } catch (e) {
    toast(e.message, 'error');
  }
}
