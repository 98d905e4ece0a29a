// The server's own API description (/swagger/swagger.json), read into what pages need: per route its
// query and body fields with their validation rules, and the shape of its reply when described.
// Rules are read from the standard keywords (required, enum, minLength, maxLength, minimum, maximum,
// pattern, format) and from the "x-rules" text ("required|length:1,30|in:0,1") with the messages in
// "description" ("msg one; msg two"), whichever the description carries.

let description = { paths: {}, definitions: {} };

export async function loadDescription() {
  try {
    const reply = await fetch('/swagger/swagger.json', { cache: 'no-store' });
    if (reply.ok) description = await reply.json();
  } catch {
    // Without a description pages still work: columns and forms come from the rows themselves.
  }
  return description;
}

/// True when the route is bound (for any method).
export function hasRoute(path) {
  return Boolean(description.paths?.[path]);
}

export function methodsOf(path) {
  return Object.keys(description.paths?.[path] || {}).map((m) => m.toUpperCase());
}

function resolve(schema, depth = 0) {
  if (!schema || depth > 8) return schema || null;
  if (schema.$ref) {
    const name = schema.$ref.replace('#/definitions/', '');
    return resolve(description.definitions?.[name], depth + 1);
  }
  if (schema.allOf) {
    const merged = { type: 'object', properties: {}, required: [] };
    for (const part of schema.allOf.map((s) => resolve(s, depth + 1))) {
      Object.assign(merged.properties, part?.properties || {});
      merged.required.push(...(part?.required || []));
    }
    return merged;
  }
  return schema;
}

function parseRules(text, messageText) {
  if (!text) return [];
  const messages = messageText ? messageText.split('; ') : [];
  const words = text.split('|').filter(Boolean);
  return words.map((w, i) => {
    const colon = w.indexOf(':');
    const word = colon < 0 ? w : w.slice(0, colon);
    const args = colon < 0 ? [] : w.slice(colon + 1).split(',').map((s) => s.trim());
    return { word, args, message: messages.length === words.length ? messages[i] : '' };
  });
}

function fieldOf(name, schema, required) {
  const s = resolve(schema) || {};
  const rules = parseRules(s['x-rules'], s.description);
  return {
    name,
    type: s.type || 'string',
    itemType: resolve(s.items)?.type || '',
    format: s.format || '',
    title: s.title || '',
    enumValues: s.enum || null,
    minLength: s.minLength,
    maxLength: s.maxLength,
    minimum: s.minimum,
    maximum: s.maximum,
    pattern: s.pattern || '',
    required: Boolean(required) || rules.some((r) => r.word === 'required'),
    rules,
    messages: s['x-rules'] ? '' : s.description || '',
  };
}

/// The operation of a route: { method, query: [field], body: [field], reply: schema of data or null }.
/// `method` picks one when the path has several; the default prefers GET for reads.
export function operation(path, method) {
  const ops = description.paths?.[path];
  if (!ops) return null;
  const m = (method || Object.keys(ops)[0]).toLowerCase();
  const op = ops[m] || (method ? null : Object.values(ops)[0]);
  if (!op) return null;
  const query = [];
  const body = [];
  for (const p of op.parameters || []) {
    if (p.in === 'body') {
      const schema = resolve(p.schema) || {};
      const req = new Set(schema.required || []);
      for (const [name, prop] of Object.entries(schema.properties || {})) body.push(fieldOf(name, prop, req.has(name)));
    } else {
      query.push(fieldOf(p.name, p, p.required));
    }
  }
  return { method: m.toUpperCase(), query, body, reply: replyData(op), summary: op.summary || '' };
}

// The schema of the envelope's "data", when the reply is described beyond the bare envelope.
function replyData(op) {
  const schema = resolve(op.responses?.['200']?.schema);
  const data = resolve(schema?.properties?.data);
  return data && (data.properties || data.items) ? data : null;
}

/// The properties of one row of a list reply, from its described schema: the items of "data" when it
/// is a list, else of its first list member. Null when the reply is not described.
export function rowSchema(reply) {
  if (!reply) return null;
  if (reply.type === 'array') return resolve(reply.items)?.properties || null;
  for (const prop of Object.values(reply.properties || {})) {
    const p = resolve(prop);
    if (p?.type === 'array') return resolve(p.items)?.properties || null;
  }
  return null;
}

function chars(text) {
  return [...text].length;
}

// What the server's rule checks say about one text, as the browser can tell beforehand.
const PATTERNS = {
  password: /^[a-zA-Z]\w{5,17}$/,
  phone: /^1(3[0-9]|4[57]|5[0-35-9]|6[0-9]|7[02356-8]|8[0-9]|9[0-9])[0-9]{8}$/,
  email: /^[\w\-.]+@[\w-]+(\.[\w-]+)+$/,
};

function ruleFails(rule, text) {
  const n = Number(text);
  switch (rule.word) {
    case 'min': return !(text !== '' && Number.isFinite(n) && n >= Number(rule.args[0]));
    case 'max': return !(text !== '' && Number.isFinite(n) && n <= Number(rule.args[0]));
    case 'in': return !rule.args.includes(text);
    case 'length': return chars(text) < Number(rule.args[0]) || chars(text) > Number(rule.args[1]);
    case 'integer': return !/^[+-]?\d+$/.test(text);
    case 'password':
    case 'phone':
    case 'email': return !PATTERNS[rule.word].test(text);
    default: return false;
  }
}

function ruleMessage(rule, label) {
  if (rule.message) return rule.message;
  switch (rule.word) {
    case 'required': return `${label}不能为空`;
    case 'min': return `${label}不能小于${rule.args[0]}`;
    case 'max': return `${label}不能大于${rule.args[0]}`;
    case 'length': return `${label}长度须在${rule.args[0]}到${rule.args[1]}之间`;
    case 'in': return `${label}只能为${rule.args.join('、')}`;
    default: return `${label}格式不正确`;
  }
}

/// The first message a field's rules give for a value (a text, number or list), or null when it passes.
export function checkField(field, value, label = field.name) {
  const empty = value === undefined || value === null || value === '' || (Array.isArray(value) && value.length === 0);
  if (empty) {
    if (!field.required) return null;
    const rule = field.rules.find((r) => r.word === 'required');
    return rule ? ruleMessage(rule, label) : field.messages || `${label}不能为空`;
  }
  if (Array.isArray(value)) return null;
  const text = String(value);
  for (const rule of field.rules) {
    if (rule.word !== 'required' && rule.word !== 'required-if' && ruleFails(rule, text)) return ruleMessage(rule, label);
  }
  const msg = (fallback) => field.messages || fallback;
  if (field.enumValues && !field.enumValues.map(String).includes(text)) return msg(`${label}只能为${field.enumValues.join('、')}`);
  if (field.minLength !== undefined && chars(text) < field.minLength) return msg(`${label}长度不能少于${field.minLength}`);
  if (field.maxLength !== undefined && chars(text) > field.maxLength) return msg(`${label}长度不能超过${field.maxLength}`);
  if (field.minimum !== undefined && Number(text) < field.minimum) return msg(`${label}不能小于${field.minimum}`);
  if (field.maximum !== undefined && Number(text) > field.maximum) return msg(`${label}不能大于${field.maximum}`);
  if (field.pattern && !new RegExp(field.pattern, 'u').test(text)) return msg(`${label}格式不正确`);
  if (field.type === 'integer' && !/^[+-]?\d+$/.test(text)) return msg(`${label}须为整数`);
  return null;
}
