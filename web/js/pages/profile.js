// The signed-in user's own profile: details, password change and avatar upload.

import { call, get } from '../api.js';
import { operation } from '../describe.js';
import { h, fill, toast } from '../dom.js';
import { formDialog } from './resource.js';

export async function profilePage(root, res, ctx) {
  const me = await get('/system/user/profile');
  const avatar = h('img', { class: 'avatar', alt: '头像', src: me.avatar || null });
  const file = h('input', { type: 'file', id: 'avatar-file', accept: 'image/*' });
  const error = h('p', { class: 'form-error', role: 'alert' });
  file.addEventListener('change', async () => {
    if (!file.files.length) return;
    const form = new FormData();
    form.append('avatarfile', file.files[0]);
    try {
      const data = await call('POST', '/system/user/avatar', form);
      toast('头像已更新');
      if (typeof data === 'string' && data) avatar.src = data;
      else profilePage(root, res, ctx);
    } catch (e) {
      fill(error, e.message);
    }
  });
  const facts = [
    ['用户名', me.userName], ['昵称', me.userNickname], ['手机号', me.mobile], ['邮箱', me.userEmail],
    ['部门', me.dept?.deptName], ['角色', (me.roleInfo || []).map((r) => r.name).join('、')], ['最后登录', `${me.lastLoginTime || ''} ${me.lastLoginIp || ''}`],
  ];
  const edit = () => {
    const op = operation('/system/user/edit', 'PUT');
    formDialog({ title: '个人资料' }, op, '/system/user/edit', 'edit', me).then((ok) => ok && profilePage(root, res, ctx));
  };
  const password = () => {
    const op = operation('/system/user/updatePwd', 'PUT');
    formDialog({ title: '密码' }, op, '/system/user/updatePwd', 'edit', {});
  };
  fill(root, h('h2', {}, res.title),
    h('section', { class: 'profile' },
      h('div', { class: 'avatar-box' }, avatar, h('label', { for: 'avatar-file', class: 'button' }, '上传头像'), file, error),
      h('dl', { class: 'facts' }, facts.flatMap(([k, v]) => [h('dt', {}, k), h('dd', {}, v ?? '')]))),
    h('div', { class: 'toolbar' },
      h('button', { type: 'button', class: 'primary', onclick: edit }, '修改资料'),
      h('button', { type: 'button', onclick: password }, '修改密码')));
}
