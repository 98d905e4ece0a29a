// Dictionary entries by type, read once per page visit through the dictionary route.

import { get } from './api.js';

const cache = new Map();

/// The entries of a dictionary type as [{ value, label }]; [] when it cannot be read.
export function dictEntries(type) {
  if (!cache.has(type)) {
    cache.set(type, get('/system/config/dict/data/GetDictData', { dictType: type })
      .then((d) => (d?.values || []).map((v) => ({ value: String(v.key), label: String(v.value) })))
      .catch(() => []));
  }
  return cache.get(type);
}

/// Forgets what was read, so that a changed dictionary shows at once.
export function forgetDicts() {
  cache.clear();
}
