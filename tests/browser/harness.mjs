// What the browser tests run against: a database of their own loaded with the schema and the starting
// rows, the server built by the test build with the captcha check off, and Debian's chromium driven
// headless through puppeteer-core.

import { execFileSync, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const ADMIN_PASSWORD = 'Console123';

function need(name) {
  const value = process.env[name];
  if (value === undefined) throw new Error(`${name} is not set: run the browser tests through scripts/test`);
  return value;
}

function md5(text) {
  return createHash('md5').update(text).digest('hex');
}

/// The stored hash of a password with its salt, as the server checks it at sign-in.
export function passwordHash(password, salt) {
  return md5(md5(password) + md5(salt));
}

function mysqlArgs() {
  const socket = process.env.VELMO_TEST_MYSQL_SOCKET;
  const args = [`--user=${need('VELMO_TEST_MYSQL_USER')}`];
  if (socket) args.push(`--socket=${socket}`);
  else args.push(`--host=${need('VELMO_TEST_MYSQL_HOST')}`, `--port=${need('VELMO_TEST_MYSQL_PORT')}`);
  if (process.env.VELMO_TEST_MYSQL_PASS) args.push(`--password=${process.env.VELMO_TEST_MYSQL_PASS}`);
  return args;
}

/// Runs SQL text on the test server (in `database` when given) and returns what it printed.
export function sql(text, database) {
  return execFileSync('mariadb', [...mysqlArgs(), '-N', '-B', ...(database ? [database] : [])], { input: text, encoding: 'utf8' });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForServer(base, child, log) {
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`the server ended at start (code ${child.exitCode}); see ${log}`);
    try {
      const reply = await fetch(`${base}/captcha/get`);
      if (reply.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`the server did not answer within 60 s; see ${log}`);
}

function chromiumPath() {
  if (process.env.VELMO_CHROMIUM) return process.env.VELMO_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('chromium is not installed (scripts/test installs the package chromium)');
}

/// Starts database, server and browser. `artifacts`: the folder for logs and failure screenshots.
export async function startStack(velmoBinary, artifacts) {
  mkdirSync(artifacts, { recursive: true });
  rmSync(path.join(artifacts, 'log'), { recursive: true, force: true });
  const work = mkdtempSync(path.join(tmpdir(), 'velmo-browser-'));
  const database = `velmo_browser_${process.pid}`;
  sql(`DROP DATABASE IF EXISTS ${database}; CREATE DATABASE ${database} CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci`);
  sql(readFileSync(path.join(ROOT, 'db/schema.sql'), 'utf8'), database);
  sql(readFileSync(path.join(ROOT, 'db/seed.sql'), 'utf8'), database);
  const salt = randomBytes(5).toString('hex');
  sql(`UPDATE sys_user SET user_salt = '${salt}', user_password = '${passwordHash(ADMIN_PASSWORD, salt)}' WHERE user_name = 'admin'`, database);

  const port = await freePort();
  const socket = process.env.VELMO_TEST_MYSQL_SOCKET || '';
  const config = path.join(work, 'config.toml');
  writeFileSync(config, [
    '[server]', `Address = "127.0.0.1:${port}"`, `ServerRoot = "${path.join(work, 'public')}"`, `ConsoleRoot = "${path.join(ROOT, 'web')}"`,
    '[database.default]', `host = "${process.env.VELMO_TEST_MYSQL_HOST || '127.0.0.1'}"`, `port = ${process.env.VELMO_TEST_MYSQL_PORT || 3306}`,
    `user = "${need('VELMO_TEST_MYSQL_USER')}"`, `pass = "${process.env.VELMO_TEST_MYSQL_PASS || ''}"`, `name = "${database}"`, `socket = "${socket}"`,
    '[logger]', `path = "${path.join(artifacts, 'log')}"`, 'stdout = false',
    '[system]', 'notCheckAuthAdminIds = [1]', 'loginAddressLimit = 0', 'captchaAddressLimit = 0', `logSpoolDir = "${path.join(work, 'spool')}"`,
    '[enforcer]', `modelFile = "${path.join(ROOT, 'config/rbac_model.conf')}"`, `policyFile = "${path.join(work, 'policy.csv')}"`,
    '[token.system]', `EncryptKey = "${randomBytes(16).toString('hex')}"`,
    '[upload]', 'type = "local"',
    '',
  ].join('\n'));
  writeFileSync(path.join(work, 'policy.csv'), '');
  mkdirSync(path.join(work, 'public'), { recursive: true });

  const serverLog = path.join(artifacts, 'server.out');
  const out = (await import('node:fs')).openSync(serverLog, 'w');
  const server = spawn(velmoBinary, ['--config', config], {
    cwd: ROOT, env: { ...process.env, VELMO_DEBUG: '1' }, stdio: ['ignore', out, out],
  });
  const base = `http://127.0.0.1:${port}`;
  await waitForServer(base, server, serverLog);

  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    userDataDir: path.join(work, 'chromium'),
    args: [
      ...(asRoot ? ['--no-sandbox'] : []),
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });

  return {
    base, database, browser, artifacts,
    async stop() {
      await browser.close().catch(() => {});
      server.kill('SIGTERM');
      await new Promise((r) => (server.exitCode !== null ? r() : server.once('exit', r)));
      sql(`DROP DATABASE IF EXISTS ${database}`);
      rmSync(work, { recursive: true, force: true });
    },
  };
}

/// A new page that records script errors and failed loads of the console's own files.
export async function openPage(stack, context) {
  const page = await (context || stack.browser).newPage();
  await page.setViewport({ width: 1360, height: 860 });
  page.errors = [];
  page.dialogs = [];
  page.on('pageerror', (e) => page.errors.push(`script error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') page.errors.push(`console error: ${m.text()}`);
  });
  page.on('dialog', (d) => {
    page.dialogs.push(d.message());
    d.dismiss();
  });
  return page;
}

/// Signs in through the form (any captcha answer passes with the debug switch) and waits for the menus.
export async function signIn(page, base, user = 'admin', password = ADMIN_PASSWORD) {
  await page.goto(`${base}/console/`);
  await page.waitForSelector('#username');
  await page.waitForFunction(() => document.querySelector('img.captcha')?.src.startsWith('data:image'));
  await page.type('#username', user);
  await page.type('#password', password);
  await page.type('#verifyCode', 'abcd');
  await page.click('form.sign-in button[type=submit]');
  await page.waitForSelector('nav.side a');
}

/// Calls the interface with a token, outside the browser; resolves with the envelope.
export async function api(base, token, method, route, body) {
  const reply = await fetch(`${base}${route}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return reply.json();
}
