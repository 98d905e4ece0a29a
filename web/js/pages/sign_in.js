// The sign-in page: user name, password and the captcha's answer. The captcha image is renewed on a
// click and after every refusal; the server's message (wrong password, locked account) is shown as sent.

import { call, get, session } from '../api.js';
import { h, fill } from '../dom.js';

export function signInPage(root, reason, onSignedIn) {
  let key = '';
  const image = h('img', { class: 'captcha', alt: '验证码，点击更换', title: '点击更换', onclick: () => renew() });
  const message = h('p', { class: 'form-error', role: 'alert' }, reason);
  const username = h('input', { id: 'username', name: 'username', autocomplete: 'username', required: true });
  const password = h('input', { id: 'password', name: 'password', type: 'password', autocomplete: 'current-password', required: true });
  const code = h('input', { id: 'verifyCode', name: 'verifyCode', autocomplete: 'off', required: true });
  const submit = h('button', { type: 'submit', class: 'primary' }, '登录');

  async function renew() {
    try {
      const data = await get('/captcha/get');
      key = data.idKeyC;
      image.src = data.base64stringC;
    } catch (e) {
      fill(message, e.message);
    }
    code.value = '';
  }

  const form = h('form', { class: 'sign-in', onsubmit: async (e) => {
    e.preventDefault();
    fill(message);
    for (const [input, text] of [[username, '请输入用户名'], [password, '请输入密码'], [code, '请输入验证码']]) {
      if (!input.value.trim()) {
        fill(message, text);
        input.focus();
        return;
      }
    }
    submit.disabled = true;
    try {
      const data = await call('POST', '/system/login', {
        username: username.value.trim(), password: password.value, verifyKey: key, verifyCode: code.value.trim(),
      });
      session.token = data.token;
      password.value = '';
      await onSignedIn();
    } catch (err) {
      fill(message, err.message);
      renew();
    } finally {
      submit.disabled = false;
    }
  } },
  h('h1', {}, 'Velmo 控制台'),
  h('label', { for: 'username' }, '用户名'), username,
  h('label', { for: 'password' }, '密码'), password,
  h('label', { for: 'verifyCode' }, '验证码'), h('div', { class: 'captcha-row' }, code, image),
  message, submit);
  fill(root, h('div', { class: 'sign-in-page' }, form));
  renew();
  username.focus();
}
