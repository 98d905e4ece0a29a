// Online sessions, jobs and the server monitor.

import { call, get } from '../api.js';
import { lineChart, barChart } from '../chart.js';
import { nextRun } from '../cron.js';
import { h, fill, toast, confirmBox } from '../dom.js';
import { may } from '../perms.js';
import { resourcePage } from './resource.js';

function actionButton(label, path, run, cls = 'link') {
  return may(path) ? h('button', { type: 'button', class: cls, onclick: run }, label) : null;
}

async function act(method, path, params, reload) {
  try {
    const text = await call(method, path, params);
    toast(typeof text === 'string' ? text : '操作成功');
    reload();
  } catch (e) {
    toast(e.message, 'error');
  }
}

export function onlinePage(root, res) {
  const path = '/system/monitor/online/forceLogout';
  return resourcePage(root, res, {
    rowActions: (row, reload) => [actionButton('强制退出', path, async () => {
      if (await confirmBox(`确定强制退出用户“${row.userName}”吗？`)) act('PUT', path, { ids: [row.id] }, reload);
    }, 'link danger')].filter(Boolean),
  });
}

export function jobPage(root, res) {
  const base = '/system/monitor/job';
  return resourcePage(root, { ...res, columns: [...res.columns, 'nextRun'] }, {
    rowActions: (row, reload) => [
      row.status === 0
        ? actionButton('停止', `${base}/stop`, () => act('PUT', `${base}/stop`, { id: row.jobId }, reload))
        : actionButton('启动', `${base}/start`, () => act('PUT', `${base}/start`, { id: row.jobId }, reload)),
      actionButton('执行一次', `${base}/run`, () => act('PUT', `${base}/run`, { id: row.jobId }, reload)),
    ].filter(Boolean),
    decorate: (row) => ({ ...row, nextRun: row.status === 0 ? nextRun(row.cronExpression) : '' }),
  });
}

const REFRESH_MS = 3000;
const HISTORY = 40;

export async function serverPage(root, res) {
  const cpu = [];
  const mem = [];
  const cpuCanvas = h('canvas', { id: 'cpu-chart', width: 560, height: 220, role: 'img', 'aria-label': 'CPU 使用率' });
  const memCanvas = h('canvas', { id: 'mem-chart', width: 560, height: 220, role: 'img', 'aria-label': '内存使用率' });
  const diskCanvas = h('canvas', { id: 'disk-chart', width: 1140, height: 260, role: 'img', 'aria-label': '磁盘使用率' });
  const facts = h('dl', { class: 'facts' });
  const status = h('p', { class: 'status', role: 'alert' });
  fill(root, h('h2', {}, res.title), status,
    h('div', { class: 'charts' },
      h('figure', {}, h('figcaption', {}, 'CPU 使用率 (%)'), cpuCanvas),
      h('figure', {}, h('figcaption', {}, '内存使用率 (%)'), memCanvas),
      h('figure', { class: 'wide' }, h('figcaption', {}, '磁盘使用率 (%)'), diskCanvas)),
    facts);

  async function refresh() {
    let info;
    try {
      info = await get('/system/monitor/server/info');
      fill(status);
    } catch (e) {
      return fill(status, e.message);
    }
    const stamp = new Date().toLocaleTimeString('zh-CN', { hour12: false });
    cpu.push([stamp, Number(info.cpuUsed) || 0]);
    mem.push([stamp, Number(info.memUsage) || 0]);
    if (cpu.length > HISTORY) cpu.shift();
    if (mem.length > HISTORY) mem.shift();
    lineChart(cpuCanvas, cpu, { max: 100, color: '#2f6fde' });
    lineChart(memCanvas, mem, { max: 100, color: '#1a9b6c' });
    const disks = (info.diskList || []).filter((d) => d.total > 0);
    barChart(diskCanvas, disks.map((d) => [d.path, Number(d.usedPercent) || 0]), { max: 100, color: '#d48a1a' });
    const gib = (n) => `${(Number(n) / 2 ** 30).toFixed(1)} GiB`;
    fill(facts, [
      ['主机', info.sysComputerName], ['系统', `${info.sysOsName} ${info.sysOsArch}`], ['核数', info.cpuNum],
      ['负载 (5/15 分钟)', `${info.cpuAvg5} / ${info.cpuAvg15}`], ['内存', `${gib(info.memUsed)} / ${gib(info.memTotal)}`],
      ['运行环境', info.goName], ['启动时间', info.goStartTime], ['运行时长 (秒)', info.goRunTime],
    ].flatMap(([k, v]) => [h('dt', {}, k), h('dd', {}, v ?? '')]));
  }
  await refresh();
  const timer = setInterval(() => {
    if (!root.isConnected || !cpuCanvas.isConnected) return clearInterval(timer);
    refresh();
  }, REFRESH_MS);
}
