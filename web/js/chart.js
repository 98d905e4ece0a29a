// Small charts drawn on a canvas: a line over time and labelled bars, both on a 0..max scale.

const AXIS = '#8a94a6';
const GRID = '#e3e7ee';
const PAD = { left: 40, right: 12, top: 12, bottom: 28 };

function frame(canvas, max) {
  const ctx = canvas.getContext('2d');
  const { width, height } = canvas;
  ctx.clearRect(0, 0, width, height);
  ctx.font = '12px sans-serif';
  ctx.fillStyle = AXIS;
  ctx.strokeStyle = GRID;
  ctx.lineWidth = 1;
  const plot = { x: PAD.left, y: PAD.top, w: width - PAD.left - PAD.right, h: height - PAD.top - PAD.bottom };
  for (let i = 0; i <= 4; i++) {
    const y = plot.y + plot.h - (plot.h * i) / 4;
    ctx.beginPath();
    ctx.moveTo(plot.x, y);
    ctx.lineTo(plot.x + plot.w, y);
    ctx.stroke();
    ctx.fillText(String(Math.round((max * i) / 4)), 4, y + 4);
  }
  return { ctx, plot };
}

/// Draws [label, value] points as a line; the last value is written at its end.
export function lineChart(canvas, points, { max = 100, color = '#2f6fde' } = {}) {
  const { ctx, plot } = frame(canvas, max);
  if (!points.length) return;
  const step = points.length > 1 ? plot.w / (points.length - 1) : 0;
  const yOf = (v) => plot.y + plot.h - (plot.h * Math.min(Math.max(v, 0), max)) / max;
  ctx.strokeStyle = color;
  ctx.lineWidth = 2;
  ctx.beginPath();
  points.forEach(([, v], i) => (i ? ctx.lineTo(plot.x + i * step, yOf(v)) : ctx.moveTo(plot.x, yOf(v))));
  ctx.stroke();
  ctx.fillStyle = color;
  points.forEach(([, v], i) => {
    ctx.beginPath();
    ctx.arc(plot.x + i * step, yOf(v), 2.5, 0, Math.PI * 2);
    ctx.fill();
  });
  const [lastLabel, last] = points[points.length - 1];
  ctx.fillStyle = AXIS;
  ctx.fillText(points[0][0], plot.x, plot.y + plot.h + 18);
  ctx.textAlign = 'right';
  ctx.fillText(lastLabel, plot.x + plot.w, plot.y + plot.h + 18);
  ctx.fillStyle = color;
  ctx.fillText(`${last.toFixed(1)}`, plot.x + plot.w, Math.max(yOf(last) - 6, plot.y + 10));
  ctx.textAlign = 'left';
  canvas.dataset.points = String(points.length);
}

/// Draws [label, value] pairs as bars, the label under each bar.
export function barChart(canvas, bars, { max = 100, color = '#d48a1a' } = {}) {
  const { ctx, plot } = frame(canvas, max);
  const slot = bars.length ? plot.w / bars.length : 0;
  const width = Math.min(48, slot * 0.6);
  bars.forEach(([label, v], i) => {
    const hgt = (plot.h * Math.min(Math.max(v, 0), max)) / max;
    const x = plot.x + i * slot + (slot - width) / 2;
    ctx.fillStyle = color;
    ctx.fillRect(x, plot.y + plot.h - hgt, width, hgt);
    ctx.fillStyle = AXIS;
    ctx.textAlign = 'center';
    const text = label.length > 14 ? `…${label.slice(-13)}` : label;
    ctx.fillText(text, x + width / 2, plot.y + plot.h + 18);
    ctx.fillText(v.toFixed(1), x + width / 2, plot.y + plot.h - hgt - 4);
    ctx.textAlign = 'left';
  });
  canvas.dataset.points = String(bars.length);
}
