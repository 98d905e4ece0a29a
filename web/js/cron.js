// The next time a six-field schedule ("second minute hour day month weekday") fires, shown in the
// server's zone (Asia/Shanghai, UTC+8 all year).

const ZONE_MS = 8 * 3600 * 1000;
const RANGES = [[0, 59], [0, 59], [0, 23], [1, 31], [1, 12], [0, 6]];

function parseField(text, [lo, hi]) {
  const allowed = new Set();
  for (const part of text.split(',')) {
    const [range, stepText] = part.split('/');
    const step = stepText === undefined ? 1 : Number(stepText);
    let [a, b] = range === '*' || range === '?' ? [lo, hi] : range.split('-').map(Number);
    if (b === undefined) b = stepText === undefined ? a : hi;
    if (![a, b, step].every(Number.isInteger) || step < 1 || a < lo || b > hi + (hi === 6 ? 1 : 0)) return null;
    for (let v = a; v <= b; v += step) allowed.add(hi === 6 && v === 7 ? 0 : v);
  }
  return allowed;
}

/// "YYYY-MM-DD hh:mm:ss" of the next firing after `from`, or "" when the text is no schedule this
/// reads or nothing fires within a year.
export function nextRun(expression, from = new Date()) {
  const parts = String(expression || '').trim().split(/\s+/);
  if (parts.length !== 6) return '';
  const fields = parts.map((p, i) => parseField(p, RANGES[i]));
  if (fields.some((f) => !f)) return '';
  const [sec, min, hour, day, month, weekday] = fields;
  const local = new Date(Math.floor((from.getTime() + ZONE_MS) / 60000) * 60000);
  for (let i = 0; i < 366 * 24 * 60; i++, local.setTime(local.getTime() + 60000)) {
    if (!month.has(local.getUTCMonth() + 1) || !day.has(local.getUTCDate()) || !weekday.has(local.getUTCDay())) continue;
    if (!hour.has(local.getUTCHours()) || !min.has(local.getUTCMinutes())) continue;
    const nowSec = i === 0 ? new Date(from.getTime() + ZONE_MS).getUTCSeconds() : -1;
    const s = [...sec].sort((a, b) => a - b).find((v) => v > nowSec);
    if (s === undefined) continue;
    local.setUTCSeconds(s);
    return local.toISOString().slice(0, 19).replace('T', ' ');
  }
  return '';
}
