// Dictionaries (a type's entries open from its row) and site settings.

import { call, get } from '../api.js';
import { h, fill, toast } from '../dom.js';
import { may } from '../perms.js';
import { resourcePage } from './resource.js';

const DATA = {
  list: '/system/config/dict/data/list', add: '/system/config/dict/data/add', edit: '/system/config/dict/data/edit',
  get: '/system/config/dict/data/one', del: '/system/config/dict/data/delete', key: 'dictCode',
  dicts: { status: 'sys_normal_disable', isDefault: 'sys_yes_no' },
  columns: ['dictCode', 'dictLabel', 'dictValue', 'dictSort', 'isDefault', 'status', 'remark'],
};

export async function dictPage(root, res) {
  const page = await resourcePage(root, res, {
    rowActions: (row) => (may(DATA.list) ? [h('button', { type: 'button', class: 'link', onclick: () => entries(row) }, '字典数据')] : []),
  });
  async function entries(type) {
    const back = h('button', { type: 'button', onclick: () => dictPage(root, res) }, '返回字典类型');
    const holder = h('div');
    fill(root, holder);
    await resourcePage(holder, { ...DATA, title: `字典数据：${type.dictName}` }, {
      fixed: { dictType: type.dictType },
      toolbar: () => [back],
      formOptions: async () => ({ dictType: [{ value: type.dictType, label: type.dictType }] }),
    });
  }
  return page;
}

export async function webSetPage(root, res) {
  const data = await get('/system/config/sysWebSet');
  let content = {};
  try {
    content = JSON.parse(data?.webContent || '{}');
  } catch {
    content = {};
  }
  const text = h('textarea', { id: 'webContent', rows: 14, class: 'code' });
  text.value = JSON.stringify(content, null, 2);
  const error = h('p', { class: 'form-error', role: 'alert' });
  const form = h('form', { class: 'form wide', onsubmit: async (e) => {
    e.preventDefault();
    fill(error);
    let value;
    try {
      value = JSON.parse(text.value);
    } catch (err) {
      return fill(error, `内容不是有效的 JSON：${err.message}`);
    }
    if (!value || typeof value !== 'object' || Array.isArray(value)) return fill(error, '内容须为 JSON 对象');
    try {
      toast(await call('POST', '/system/config/sysWebSet/update', { web_id: data?.webId, webContent: value }));
    } catch (err) {
      fill(error, err.message);
    }
  } },
  h('div', { class: 'field' }, h('label', { for: 'webContent' }, '网站设置（JSON 对象）'), text), error,
  may('/system/config/sysWebSet/update') ? h('div', { class: 'actions' }, h('button', { type: 'submit', class: 'primary' }, '保存')) : null);
  fill(root, h('h2', {}, res.title), form);
}
