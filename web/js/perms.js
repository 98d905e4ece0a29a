// The signed-in user's permission strings decide which buttons show: a button calls one route, and
// shows when the user holds that route's rule name ("system/auth/addUser") or is a super administrator
// ("*/*/*"). The server checks every call anyway; hiding only spares the user a refusal.

let held = new Set();

export function setPermissions(list) {
  held = new Set(list || []);
}

/// True when the user may call the route at `path` ("/system/auth/addUser").
export function may(path) {
  if (!path) return false;
  return held.has('*/*/*') || held.has(path.replace(/^\//, ''));
}
