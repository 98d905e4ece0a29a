// Building the page. Every text that comes from the server is put in as a text node, never parsed as
// markup, so a label such as "<img src=x onerror=...>" shows as those characters.

/// An element with attributes and children. `attrs` keys: "class", "on<event>" (listeners),
/// "dataset", or any attribute name; null/false values are left out. Children: nodes, texts, numbers,
/// arrays of those, or null (skipped).
export function h(tag, attrs = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (value === null || value === undefined || value === false) continue;
    if (key.startsWith('on') && typeof value === 'function') {
      el.addEventListener(key.slice(2), value);
    } else if (key === 'dataset') {
      Object.assign(el.dataset, value);
    } else if (key === 'value') {
      el.value = value;
    } else if (key === 'checked') {
      el.checked = Boolean(value);
    } else {
      el.setAttribute(key, value === true ? '' : String(value));
    }
  }
  append(el, children);
  return el;
}

function append(el, children) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) append(el, child);
    else if (child instanceof Node) el.appendChild(child);
    else el.appendChild(document.createTextNode(String(child)));
  }
}

/// Replaces the children of `el`.
export function fill(el, ...children) {
  el.replaceChildren();
  append(el, children);
  return el;
}

/// A modal dialog; resolves with what `body(close)` passes to close, or null when dismissed.
export function dialog(title, body) {
  return new Promise((resolve) => {
    const box = h('dialog', { class: 'dialog' });
    const close = (result) => {
      box.close();
      box.remove();
      resolve(result ?? null);
    };
    box.append(h('header', {}, h('h2', {}, title), h('button', { class: 'icon', type: 'button', 'aria-label': '关闭', onclick: () => close(null) }, '×')));
    box.append(body(close));
    box.addEventListener('cancel', (e) => {
      e.preventDefault();
      close(null);
    });
    document.body.append(box);
    box.showModal();
  });
}

/// Asks a yes-or-no question; resolves true when confirmed.
export function confirmBox(question) {
  return dialog('请确认', (close) =>
    h('div', { class: 'confirm' }, h('p', {}, question),
      h('div', { class: 'actions' },
        h('button', { type: 'button', onclick: () => close(false) }, '取消'),
        h('button', { type: 'button', class: 'danger', onclick: () => close(true) }, '确定')))).then(Boolean);
}

/// A short message at the top of the page that fades by itself.
export function toast(text, kind = 'ok') {
  const el = h('div', { class: `toast ${kind}`, role: 'status' }, text);
  document.body.append(el);
  setTimeout(() => el.remove(), 3000);
}
