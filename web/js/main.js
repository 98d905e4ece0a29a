// The console: sign-in, then the menu tree of the signed-in user with one page per menu. Pages are
// drawn from the server's description of its routes; a menu whose page needs more than a list has a
// small page of its own (pages/).

import { call, get, session } from './api.js';
import { loadDescription } from './describe.js';
import { h, fill } from './dom.js';
import { setPermissions } from './perms.js';
import { resourceFor } from './resources.js';
import { resourcePage } from './pages/resource.js';
import { signInPage } from './pages/sign_in.js';
import { specialPages } from './pages/own_pages.js';

const app = document.getElementById('app');
let menus = [];
let user = null;

window.addEventListener('session-ended', (e) => {
  signIn(`登录已失效：${e.detail || '请重新登录'}`);
});

function signIn(reason = '') {
  menus = [];
  history.replaceState(null, '', '#/');
  signInPage(app, reason, start);
}

async function start() {
  if (!session.token) return signIn();
  try {
    const [info, routers] = await Promise.all([get('/system/user/getInfo'), get('/system/user/getRouters'), loadDescription()]);
    user = info.user;
    setPermissions(info.permissions);
    menus = routers || [];
  } catch (e) {
    if (session.token) signIn(e.message);
    return;
  }
  drawShell();
  route();
}

async function signOut() {
  try {
    await call('POST', '/system/logout', {});
  } catch {
    // The session ends here whatever the server answered.
  }
  session.token = '';
  signIn('已退出登录');
}

// Menu pages of the tree, depth first, as they appear in the navigation.
function pagesOf(entries, out = []) {
  for (const entry of entries || []) {
    if (entry.menuType === 1) out.push(entry);
    pagesOf(entry.children, out);
  }
  return out;
}

function navTree(entries) {
  return h('ul', {}, (entries || []).filter((e) => !e.hidden || e.menuType === 1).map((entry) => {
    if (entry.menuType === 1) {
      const href = `#/menu/${entry.id}`;
      // A click on the menu of the page shown draws it anew (the hash does not change then).
      const again = () => location.hash === href && route();
      return h('li', {}, h('a', { href, dataset: { menu: String(entry.id) }, onclick: again }, entry.menuName || entry.title));
    }
    return h('li', { class: 'dir' }, h('details', { open: true }, h('summary', {}, entry.menuName || entry.title), navTree(entry.children)));
  }));
}

function profileMenu() {
  return pagesOf(menus).find((m) => m.component === 'system/user/profile/index');
}

function drawShell() {
  const profile = profileMenu();
  fill(app,
    h('header', { class: 'top' },
      h('h1', {}, 'Velmo 控制台'),
      h('div', { class: 'me' },
        profile ? h('a', { href: `#/menu/${profile.id}` }, user?.userNickname || user?.userName || '') : h('span', {}, user?.userName || ''),
        h('button', { type: 'button', id: 'sign-out', onclick: signOut }, '退出'))),
    h('div', { class: 'body' },
      h('nav', { class: 'side', 'aria-label': '菜单' }, navTree(menus)),
      h('main', { id: 'page' })));
}

async function route() {
  if (!menus.length && !session.token) return;
  const pages = pagesOf(menus);
  const id = Number((location.hash.match(/^#\/menu\/(\d+)/) || [])[1]);
  const menu = pages.find((m) => m.id === id) || pages.find((m) => !m.hidden) || pages[0];
  const main = document.getElementById('page');
  if (!main) return;
  for (const a of document.querySelectorAll('nav.side a')) a.classList.toggle('current', Number(a.dataset.menu) === menu?.id);
  if (!menu) return fill(main, h('p', {}, '没有可用的菜单'));
  const res = resourceFor(menu);
  delete main.dataset.ready;
  fill(main, h('p', { class: 'status' }, '加载中…'));
  try {
    if (res?.special && specialPages[res.special]) await specialPages[res.special](main, res, { user, reload: start });
    else if (res?.list) await resourcePage(main, res);
    else fill(main, h('h2', {}, menu.menuName), h('p', {}, '此菜单没有可显示的列表'));
  } catch (e) {
    fill(main, h('h2', {}, menu.menuName), h('p', { class: 'status' }, e.message));
  }
  // Tells tests and assistive tools that the page has its first data.
  main.dataset.ready = String(menu.id);
}

window.addEventListener('hashchange', () => {
  if (menus.length) route();
});

start();
