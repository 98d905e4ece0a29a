// The console in a real browser against a real server and database: sign-in, every menu of the
// starting rows, the forms with the browser's and the server's refusals, buttons by permission, the
// monitor's charts, hostile texts shown as text, a generated module's page, and a session that ends.
//
//   node console_test.mjs VELMO_BINARY ARTIFACT_FOLDER
// A failing test leaves a screenshot (<test>.png) and the server's output in ARTIFACT_FOLDER. With
// VELMO_CONSOLE_SCREENSHOTS=FOLDER the pages shown in the README are saved there too.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { ADMIN_PASSWORD, api, openPage, signIn, startStack } from './harness.mjs';

const [velmo, artifacts = path.resolve('browser-artifacts')] = process.argv.slice(2);
if (!velmo) throw new Error('usage: node console_test.mjs VELMO_BINARY [ARTIFACT_FOLDER]');
const shots = process.env.VELMO_CONSOLE_SCREENSHOTS;
const HOSTILE = '<img src=x onerror=alert(1)>';

let stack;
let page;

// Runs a test body; on failure saves what the page showed beside the log.
function step(name, body) {
  test(name, async () => {
    try {
      await body();
    } catch (e) {
      const file = path.join(artifacts, `${name.replace(/[^\w]+/g, '_')}.png`);
      await page?.screenshot({ path: file, fullPage: true }).catch(() => {});
      // A dialog left open would stand in the way of the tests after this one.
      await page?.evaluate(() => document.querySelectorAll('dialog').forEach((d) => d.remove())).catch(() => {});
      throw e;
    }
  });
}

// The browser's own token: a second sign-in of the same user would end the browser's session.
function browserToken() {
  return page.evaluate(() => sessionStorage.getItem('velmo.token'));
}

async function keep(name) {
  if (shots) await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

async function openMenu(title) {
  const href = await page.$$eval('nav.side a', (links, t) => links.find((a) => a.textContent === t)?.getAttribute('href'), title);
  assert.ok(href, `menu ${title} is shown`);
  await page.evaluate(() => delete document.querySelector('main').dataset.ready);
  await page.click(`nav.side a[href="${href}"]`);
  await page.waitForFunction((h) => document.querySelector('main')?.dataset.ready === h.split('/').pop(), {}, href);
  assert.equal(await page.$eval('main h2', (e) => e.textContent), title);
}

// Narrows the page's list with one of its filters.
async function filterBy(name, value) {
  const loads = await page.$eval('main table.grid', (t) => t.dataset.loads);
  await page.$eval(`main form.filters [name="${name}"]`, (e, v) => { e.value = v; }, value);
  await page.click('main form.filters button[type=submit]');
  await page.waitForFunction((n) => document.querySelector('main table.grid').dataset.loads !== n, {}, loads);
}

// The text of every body cell of the page's table, row by row.
function tableRows() {
  return page.$$eval('main table.grid tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
}

async function fillField(name, value) {
  const selector = `dialog .field[data-field="${name}"] input, dialog .field[data-field="${name}"] textarea, dialog .field[data-field="${name}"] select`;
  const el = await page.waitForSelector(selector);
  if (await el.evaluate((e) => e.tagName === 'SELECT')) {
    await el.select(String(value));
  } else {
    await el.evaluate((e) => { e.value = ''; });
    if (value !== '') await el.type(String(value));
  }
}

function fieldError(name) {
  return page.$eval(`dialog .field[data-field="${name}"] .error`, (e) => e.textContent);
}

async function submitDialog() {
  await page.click('dialog button[type=submit]');
}

async function dialogClosed() {
  await page.waitForSelector('dialog.dialog', { hidden: true });
}

async function buttonsIn(selector) {
  return page.$$eval(`${selector} button`, (bs) => bs.map((b) => b.textContent));
}

describe('console', () => {
  before(async () => {
    stack = await startStack(velmo, artifacts);
    page = await openPage(stack);
  });
  after(async () => {
    await stack?.stop();
  });

  step('the console is served with a policy that allows this origin only', async () => {
    const reply = await fetch(`${stack.base}/console/`);
    assert.equal(reply.status, 200);
    assert.match(reply.headers.get('content-security-policy'), /script-src 'self'(;|$)/);
    const moved = await fetch(`${stack.base}/console`, { redirect: 'manual' });
    assert.equal(moved.status, 301);
    assert.equal(moved.headers.get('location'), '/console/');
    assert.equal((await fetch(`${stack.base}/console/js/missing.js`)).status, 404);
  });

  step('a refused sign-in shows the server message and a new captcha', async () => {
    await page.goto(`${stack.base}/console/`);
    await page.waitForFunction(() => document.querySelector('img.captcha')?.src.startsWith('data:image'));
    await keep('sign-in');
    const first = await page.$eval('img.captcha', (i) => i.src);
    await page.type('#username', 'admin');
    await page.type('#password', 'wrong-password');
    await page.type('#verifyCode', 'abcd');
    await page.click('form.sign-in button[type=submit]');
    await page.waitForFunction(() => document.querySelector('form.sign-in .form-error')?.textContent !== '');
    const message = await page.$eval('form.sign-in .form-error', (e) => e.textContent);
    assert.match(message, /密码/);
    await page.waitForFunction((src) => document.querySelector('img.captcha').src !== src, {}, first);
    await page.click('img.captcha');
  });

  step('signing in keeps the token in session storage, never in the address', async () => {
    await signIn(page, stack.base);
    const token = await page.evaluate(() => sessionStorage.getItem('velmo.token'));
    assert.ok(token && token.length > 20);
    assert.ok(!page.url().includes(token));
    assert.deepEqual(await page.evaluate(() => localStorage.length), 0);
  });

  step('every menu of the starting rows shows its page without a script error', async () => {
    const titles = await page.$$eval('nav.side a', (links) => links.map((a) => a.textContent));
    assert.ok(titles.length >= 15, `menus: ${titles.join(', ')}`);
    for (const title of titles) {
      await openMenu(title);
      const status = await page.$eval('main', (m) => m.querySelector('p.status')?.textContent || '');
      assert.equal(status, '', `${title}: ${status}`);
      if (title !== '服务监控' && title !== '网站设置') {
        assert.ok(await page.$('main table.grid tbody tr'), `${title} shows a list`);
      }
    }
    await page.click('header.top .me a');
    await page.waitForFunction(() => document.querySelector('main h2')?.textContent === '个人资料');
    assert.deepEqual(page.errors, []);
  });

  step('a dictionary type is added, edited and deleted through the forms', async () => {
    await openMenu('字典管理');
    await keep('list');
    // The status column is dictionary-coded: shown by its label, not by its code.
    assert.deepEqual([...new Set((await tableRows()).map((cells) => cells[3]))], ['正常']);
    await page.click('main .toolbar button.primary');
    await fillField('dictName', '浏览器测试');
    await fillField('dictType', 'browser_case');
    await fillField('status', '1');
    await fillField('remark', 'added from the form');
    await submitDialog();
    await dialogClosed();
    await filterBy('dictType', 'browser_case');
    await page.waitForFunction(() => [...document.querySelectorAll('main td')].some((td) => td.textContent === 'browser_case'));

    const row = 'main tr:has(td:nth-child(3))';
    const editOf = async () => {
      const rows = await page.$$(row);
      for (const r of rows) if ((await r.evaluate((e) => e.cells[2].textContent)) === 'browser_case') return r;
      return null;
    };
    await (await (await editOf()).$('button.link')).click();
    await page.waitForSelector('dialog .field[data-field="dictName"] input');
    assert.equal(await page.$eval('dialog .field[data-field="dictName"] input', (i) => i.value), '浏览器测试');
    await fillField('dictName', '浏览器测试（已改）');
    await submitDialog();
    await dialogClosed();
    await page.waitForFunction(() => [...document.querySelectorAll('main td')].some((td) => td.textContent === '浏览器测试（已改）'));

    const target = await editOf();
    const del = await target.$$eval('button', (bs) => bs.findIndex((b) => b.textContent === '删除'));
    await (await target.$$('button'))[del].click();
    await page.waitForSelector('dialog .confirm');
    await page.click('dialog .confirm button.danger');
    await dialogClosed();
    await page.waitForFunction(() => ![...document.querySelectorAll('main td')].some((td) => td.textContent === 'browser_case'));
  });

  step('the browser refuses an empty field and the server refuses a taken name, each beside its field', async () => {
    await openMenu('字典管理');
    await page.click('main .toolbar button.primary');
    await fillField('dictName', '');
    await fillField('dictType', 'sys_user_sex');
    await fillField('status', '1');
    const calls = [];
    const count = (r) => r.url().includes('/dict/type/add') && calls.push(r.url());
    page.on('request', count);
    await submitDialog();
    assert.equal(await fieldError('dictName'), '字典名称不能为空');
    assert.equal(calls.length, 0, 'the refused form reached the server');
    await keep('form-refused');

    await fillField('dictName', '重复的类型');
    await submitDialog();
    await page.waitForFunction(() => document.querySelector('dialog .field[data-field="dictType"] .error')?.textContent !== ''
      || document.querySelector('dialog .form-error')?.textContent !== '');
    page.off('request', count);
    assert.equal(calls.length, 1);
    const shown = await page.$eval('dialog', (d) => [...d.querySelectorAll('.error, .form-error')].map((e) => e.textContent).join(''));
    assert.equal(shown, '字典类型已经存在');
    await page.click('dialog header button');
    await dialogClosed();
  });

  step('a hostile dictionary label is shown as its characters', async () => {
    await openMenu('字典管理');
    await filterBy('dictType', 'sys_user_sex');
    const rows = await page.$$('main tbody tr');
    for (const r of rows) {
      if ((await r.evaluate((e) => e.cells[2]?.textContent)) !== 'sys_user_sex') continue;
      const buttons = await r.$$('button');
      for (const b of buttons) if ((await b.evaluate((e) => e.textContent)) === '字典数据') await b.click();
      break;
    }
    await page.waitForFunction(() => document.querySelector('main h2')?.textContent.startsWith('字典数据'));
    await page.click('main .toolbar button.primary');
    await fillField('dictLabel', HOSTILE);
    await fillField('dictValue', '9');
    await fillField('dictSort', '9');
    await fillField('isDefault', '0');
    await fillField('status', '1');
    await submitDialog();
    await dialogClosed();
    await page.waitForFunction((t) => [...document.querySelectorAll('main td')].some((td) => td.textContent === t), {}, HOSTILE);
    assert.equal(await page.$$eval('main img, main [onerror]', (els) => els.length), 0);
    assert.deepEqual(page.dialogs, []);
  });

  step('a user without a right does not see its button', async () => {
    const admin = await browserToken();
    const role = await api(stack.base, admin, 'POST', '/system/auth/addRole',
      { roleName: '字典只读', status: 1, roleSort: 0, remark: '', menuIds: [2, 21, 2101, 2106] });
    assert.equal(role.code, 0, role.msg);
    const roles = await api(stack.base, admin, 'GET', '/system/auth/roleList?pageSize=50');
    const roleId = roles.data.list.find((r) => r.name === '字典只读').id;
    const user = await api(stack.base, admin, 'POST', '/system/auth/addUser', {
      deptId: 100, nickName: '只读', phonenumber: '13800000001', userName: 'reader', password: 'Reader123',
      roleIds: [roleId], postIds: [], status: 1, sex: 0, isAdmin: 1, email: '', remark: '',
    });
    assert.equal(user.code, 0, user.msg);

    const context = await stack.browser.createBrowserContext();
    const mine = page;
    try {
      page = await openPage(stack, context);
      await signIn(page, stack.base, 'reader', 'Reader123');
      assert.deepEqual(await page.$$eval('nav.side a', (as) => as.map((a) => a.textContent)), ['字典管理']);
      await openMenu('字典管理');
      assert.ok((await tableRows()).length >= 10);
      assert.deepEqual(await buttonsIn('main .toolbar'), []);
      assert.deepEqual(await buttonsIn('main td.actions'), []);
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
      page = mine;
    }
    await openMenu('字典管理');
    assert.deepEqual(await buttonsIn('main .toolbar'), ['新增']);
    assert.ok((await buttonsIn('main td.actions')).includes('删除'));
  });

  step('a tree table shows its rows below their parents and folds them', async () => {
    await openMenu('部门管理');
    const rows = () => page.$$eval('main tbody tr', (trs) => trs.map((tr) => [tr.dataset.depth, tr.cells[0].textContent, tr.hidden]));
    assert.deepEqual(await rows(), [['0', '▾Velmo科技', false], ['1', '研发部门', false]]);
    await page.click('main tbody tr button.fold');
    assert.deepEqual(await rows(), [['0', '▸Velmo科技', false], ['1', '研发部门', true]]);
  });

  step('the monitor draws its charts and refreshes them', async () => {
    await openMenu('服务监控');
    await page.waitForFunction(() => Number(document.querySelector('#cpu-chart')?.dataset.points) >= 2, { timeout: 20000 });
    const inked = await page.$$eval('canvas', (canvases) => canvases.map((c) => {
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n++;
      return n;
    }));
    assert.equal(inked.length, 3);
    for (const n of inked) assert.ok(n > 500, `a chart has ${n} drawn pixels`);
    await keep('monitor');
  });

  step('a generated module lists and adds a row with no page of its own', async () => {
    await openMenu('演示分类');
    await page.click('main .toolbar button.primary');
    await submitDialog();
    assert.equal(await fieldError('className'), '分类名不能为空');
    await fillField('className', '从控制台添加');
    await submitDialog();
    await dialogClosed();
    await page.waitForFunction(() => [...document.querySelectorAll('main td')].some((td) => td.textContent === '从控制台添加'));
    const header = await page.$$eval('main thead th', (ths) => ths.map((t) => t.textContent));
    assert.ok(header.includes('分类名'), header.join(','));
  });

  step('a session ended by the server returns to the sign-in page with the reason', async () => {
    const admin = await browserToken();
    const online = await api(stack.base, admin, 'GET', '/system/monitor/online/list?pageSize=100');
    const browserSessions = online.data.list.filter((r) => /Chrome/i.test(r.explorer)).map((r) => r.id);
    assert.ok(browserSessions.length >= 1);
    const ended = await api(stack.base, admin, 'PUT', '/system/monitor/online/forceLogout', { ids: browserSessions });
    assert.equal(ended.code, 0, ended.msg);
    await page.click('nav.side a');
    await page.waitForSelector('form.sign-in');
    assert.match(await page.$eval('form.sign-in .form-error', (e) => e.textContent), /^登录已失效/);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('velmo.token')), null);
  });

  step('signing out ends the session and returns to the sign-in page', async () => {
    await signIn(page, stack.base);
    const token = await browserToken();
    await page.click('#sign-out');
    await page.waitForSelector('form.sign-in');
    assert.equal(await page.$eval('form.sign-in .form-error', (e) => e.textContent), '已退出登录');
    assert.equal(await browserToken(), null);
    const refused = await api(stack.base, token, 'GET', '/system/user/getInfo');
    assert.notEqual(refused.code, 0);
    assert.deepEqual(page.errors, []);

    // The log has a line per request, and neither the password typed nor the token sent. Lines reach
    // the file within about a second.
    await new Promise((r) => setTimeout(r, 1500));
    const folder = path.join(artifacts, 'log');
    const log = readdirSync(folder).map((f) => readFileSync(path.join(folder, f), 'utf8')).join('');
    assert.match(log, /POST \/system\/login 200/);
    assert.ok(!log.includes(ADMIN_PASSWORD), 'the password is in the log');
    assert.ok(!log.includes(token), 'the token is in the log');
  });
});
