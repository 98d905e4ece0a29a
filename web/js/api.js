// Calls of the JSON interface. The token lives in this tab's session storage only: it is sent in the
// Authorization header, never in a URL. A refused token ends the session: listeners of
// "session-ended" on window get the server's reason.

const TOKEN_KEY = 'velmo.token';
const SESSION_CODES = new Set([-401, -99]);

export class ApiError extends Error {
  constructor(code, message, data) {
    super(message);
    this.code = code;
    this.data = data;
  }
}

export const session = {
  get token() {
    return sessionStorage.getItem(TOKEN_KEY) || '';
  },
  set token(value) {
    if (value) sessionStorage.setItem(TOKEN_KEY, value);
    else sessionStorage.removeItem(TOKEN_KEY);
  },
};

/// The query text of a parameter object; arrays repeat their name, empty values are left out.
export function queryText(params = {}) {
  const q = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    if (value === undefined || value === null || value === '') continue;
    if (Array.isArray(value)) value.forEach((v) => q.append(name, v));
    else q.append(name, value);
  }
  const text = q.toString();
  return text ? `?${text}` : '';
}

/// One call: GET and DELETE send the parameters in the query, the others as a JSON body (or a
/// FormData as it is). Resolves with the envelope's data; rejects with ApiError otherwise.
export async function call(method, path, params = {}) {
  const headers = {};
  if (session.token) headers.Authorization = `Bearer ${session.token}`;
  let url = path;
  let body;
  if (method === 'GET' || method === 'DELETE') {
    url += queryText(params);
  } else if (params instanceof FormData) {
    body = params;
  } else {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(params);
  }
  let reply;
  try {
    reply = await fetch(url, { method, headers, body, cache: 'no-store' });
  } catch (e) {
    throw new ApiError(-1, `无法连接服务器：${e.message}`);
  }
  let envelope;
  try {
    envelope = await reply.json();
  } catch {
    throw new ApiError(-1, `服务器回复无法读取（HTTP ${reply.status}）`);
  }
  if (envelope.code === 0) return envelope.data;
  if (SESSION_CODES.has(envelope.code) && session.token) {
    session.token = '';
    window.dispatchEvent(new CustomEvent('session-ended', { detail: envelope.msg }));
  }
  throw new ApiError(envelope.code, envelope.msg || '请求失败', envelope.data);
}

export const get = (path, params) => call('GET', path, params);
