// Users, roles and menu rules: the generic resource page with the choices their forms need (roles,
// posts and departments of a user; the menu tree a role is granted; a rule's parent), a user's password
// reset, and a role's data scope with its departments.

import { call, get } from '../api.js';
import { operation } from '../describe.js';
import { h, dialog, toast, fill } from '../dom.js';
import { may } from '../perms.js';
import { formDialog, resourcePage } from './resource.js';

/// Tree nodes as indented choices, depth first.
export function treeOptions(nodes, idKey, labelKey, depth = 0, out = []) {
  for (const node of nodes || []) {
    out.push({ value: String(node[idKey]), label: `${'　'.repeat(depth)}${node[labelKey]}` });
    treeOptions(node.children, idKey, labelKey, depth + 1, out);
  }
  return out;
}

export async function userPage(root, res) {
  const resetPath = '/system/auth/resetUserPwd';
  return resourcePage(root, res, {
    formOptions: async () => {
      const [choices, depts] = await Promise.all([get('/system/auth/userGet'), get('/system/auth/deptTreeSelect')]);
      return {
        roleIds: (choices.roleList || []).map((r) => ({ value: String(r.id), label: r.name })),
        postIds: (choices.posts || []).map((p) => ({ value: String(p.postId), label: p.postName })),
        deptId: treeOptions(depts.depts, 'deptId', 'deptName'),
      };
    },
    rowActions: (row) => (may(resetPath) ? [h('button', { type: 'button', class: 'link', onclick: () => {
      const op = operation(resetPath, 'PUT');
      formDialog({ title: '密码', editKey: 'userId' }, op, resetPath, 'edit', { userId: row.id });
    } }, '重置密码')] : []),
  });
}

export async function rolePage(root, res) {
  return resourcePage(root, res, {
    formOptions: async () => {
      const data = await get('/system/auth/addRole');
      return { menuIds: treeOptions(data.menuList, 'id', 'title') };
    },
    rowActions: (row) => (may('/system/auth/roleDataScope') ? [h('button', { type: 'button', class: 'link', onclick: () => dataScope(row) }, '数据权限')] : []),
  });
}

const SCOPES = [['1', '全部数据权限'], ['2', '自定数据权限'], ['3', '本部门数据权限'], ['4', '本部门及以下数据权限'], ['5', '仅本人数据权限']];

async function dataScope(role) {
  let tree;
  try {
    tree = await get('/system/auth/roleDeptTreeSelect', { roleId: role.id });
  } catch (e) {
    return toast(e.message, 'error');
  }
  const checked = new Set((tree.checkedKeys || []).map(String));
  const boxes = treeOptions(tree.depts, 'deptId', 'deptName').map((o) =>
    h('label', { class: 'check' }, h('input', { type: 'checkbox', value: o.value, checked: checked.has(o.value) }), o.label));
  const scope = h('select', { id: 'dataScope' }, SCOPES.map(([v, l]) => h('option', { value: v, selected: String(role.dataScope) === v }, l)));
  const depts = h('div', { class: 'checks' }, boxes);
  const showDepts = () => depts.toggleAttribute('hidden', scope.value !== '2');
  scope.addEventListener('change', showDepts);
  showDepts();
  const error = h('p', { class: 'form-error', role: 'alert' });
  await dialog(`数据权限：${role.name}`, (close) => h('form', { class: 'form', onsubmit: async (e) => {
    e.preventDefault();
    const deptIds = scope.value === '2' ? boxes.map((b) => b.firstChild).filter((c) => c.checked).map((c) => Number(c.value)) : [];
    try {
      toast(await call('PUT', '/system/auth/roleDataScope', { roleId: role.id, dataScope: Number(scope.value), deptIds }));
      close(true);
    } catch (err) {
      fill(error, err.message);
    }
  } }, h('div', { class: 'field' }, h('label', { for: 'dataScope' }, '数据范围'), scope), depts, error,
  h('div', { class: 'actions' }, h('button', { type: 'button', onclick: () => close(false) }, '取消'), h('button', { type: 'submit', class: 'primary' }, '确定'))));
}

export async function menuPage(root, res) {
  return resourcePage(root, res, {
    formOptions: async () => {
      const data = await get('/system/auth/menuList');
      const noButtons = (nodes) => (nodes || []).filter((n) => n.menuType !== 2).map((n) => ({ ...n, children: noButtons(n.children) }));
      return { parentId: [{ value: '0', label: '顶级' }, ...treeOptions(noButtons(data.list), 'id', 'title')] };
    },
  });
}

export async function deptPage(root, res) {
  return resourcePage(root, res, {
    formOptions: async () => {
      const data = await get('/system/auth/deptTreeSelect');
      return { parentId: [{ value: '0', label: '顶级' }, ...treeOptions(data.depts, 'deptId', 'deptName')] };
    },
  });
}
