// Which routes serve the page of a menu. A menu page names its component ("system/demoGenClass/list",
// or "system/demoGenClass/list/index" as the generator writes it); a module whose routes follow the
// generator's naming ("/system/<name>/list", "add", "edit", "get", "delete") needs no entry here: its
// page is found from the routes the server describes. The seeded modules, bound before that naming,
// are listed with their routes; columns, filters and forms still come from the description.

import { hasRoute } from './describe.js';

// Field names shown as their Chinese labels, when the description gives no title of its own.
export const LABELS = {
  id: 'ID', status: '状态', remark: '备注', createdAt: '创建时间', updatedAt: '更新时间', createTime: '创建时间',
  dictId: '字典ID', dictName: '字典名称', dictType: '字典类型', dictCode: '字典编码', dictLabel: '字典标签',
  dictValue: '字典键值', dictSort: '排序', isDefault: '默认', cssClass: '样式', listClass: '列表样式',
  configId: '参数ID', configName: '参数名称', configKey: '参数键名', configValue: '参数键值', configType: '系统内置',
  userName: '用户名', userNickname: '昵称', mobile: '手机号', userEmail: '邮箱', userStatus: '状态', sex: '性别',
  deptId: '部门', deptName: '部门名称', parentId: '上级', orderNum: '排序', leader: '负责人', phone: '电话', email: '邮箱',
  postId: '岗位ID', postCode: '岗位编码', postName: '岗位名称', postSort: '排序',
  name: '名称', listOrder: '排序', dataScope: '数据范围', title: '标题', icon: '图标', menuType: '类型', weigh: '排序',
  path: '路由地址', component: '组件', condition: '条件', alwaysShow: '显示', isFrame: '外链', jumpPath: '跳转地址',
  moduleType: '模块类型', modelId: '模型', pid: '上级',
  jobId: '任务ID', jobName: '任务名称', jobGroup: '任务分组', invokeTarget: '调用目标', cronExpression: 'cron 表达式',
  jobParams: '参数', misfirePolicy: '执行策略', concurrent: '并发',
  infoId: '访问ID', loginName: '登录名', ipaddr: '地址', loginLocation: '登录地点', browser: '浏览器', os: '操作系统',
  msg: '提示消息', loginTime: '登录时间', operId: '日志ID', operName: '操作人', operUrl: '请求地址', operIp: '操作地址',
  operTime: '操作时间', operParam: '请求参数', jsonResult: '返回结果', errorMsg: '错误消息', operLocation: '操作地点',
  operatorType: '操作类别', method: '方法', requestMethod: '请求方式', businessType: '业务类型',
  uuid: '会话', ip: '地址', explorer: '浏览器', className: '分类名', lastLoginIp: '最后登录地址', lastLoginTime: '最后登录时间',
  tableName: '表名', tableComment: '表描述', tableId: '表ID', functionName: '功能名', businessName: '业务名',
  beginTime: '开始日期', endTime: '结束日期', keyWords: '关键字', roleName: '角色名称', nextRun: '下次执行', phonenumber: '手机号', menuName: '菜单名称', updateTime: '更新时间',
  nickName: '昵称', password: '密码', roleIds: '角色', postIds: '岗位', menuIds: '菜单权限', roleSort: '排序', isAdmin: '后台管理员',
  visible: '显示', is_frame: '外链', orderByColumn: '排序列', infoIds: '日志', dictTypeName: '字典类型',
};

// Fields never shown as columns: secrets and internal bookkeeping.
export const HIDDEN = new Set(['userPassword', 'userSalt', 'deletedAt', 'token', 'createdBy', 'updatedBy', 'createBy', 'updateBy']);

const common = { status: 'sys_normal_disable' };

/// Pages keyed by menu component.
export const SEEDED = {
  'system/auth/user/list': {
    list: '/system/auth/userList', add: '/system/auth/addUser', edit: '/system/auth/editUser',
    get: '/system/auth/getEditUser', del: '/system/auth/deleteUser', key: 'id',
    rowOf: (d) => ({ ...d.userInfo, roleIds: d.checkedRoleIds, postIds: d.checkedPosts }),
    aliases: { nickName: 'userNickname', phonenumber: 'mobile', email: 'userEmail', status: 'userStatus' },
    dicts: { userStatus: 'sys_normal_disable', sex: 'sys_user_sex', status: 'sys_normal_disable' },
    enums: { isAdmin: { 0: '否', 1: '是' } },
    columns: ['id', 'userName', 'userNickname', 'mobile', 'userEmail', 'userStatus', 'sex', 'createdAt'],
    special: 'user',
  },
  'system/auth/dept/list': {
    list: '/system/auth/deptList', add: '/system/auth/deptAdd', edit: '/system/auth/deptEdit', get: '/system/auth/deptGet',
    del: '/system/auth/deptDelete', key: 'deptId',
    tree: { id: 'deptId', pid: 'parentId' }, dicts: common, hideFilters: ['excludeId'], special: 'dept',
    columns: ['deptName', 'orderNum', 'leader', 'phone', 'email', 'status', 'createdAt'],
  },
  'system/auth/post/list': {
    list: '/system/auth/postList', add: '/system/auth/postAdd', edit: '/system/auth/postEdit', get: '/system/auth/postGet',
    del: '/system/auth/postDelete', key: 'postId', dicts: common,
  },
  'system/auth/role/list': {
    list: '/system/auth/roleList', add: '/system/auth/addRole', edit: '/system/auth/editRole', get: '/system/auth/editRole',
    del: '/system/auth/deleteRole', key: 'id', rowOf: (d) => ({ ...d.role, menuIds: d.checkedRules }),
    aliases: { roleName: 'name', roleSort: 'listOrder' }, dicts: common, special: 'role',
    enums: { dataScope: { 1: '全部', 2: '自定', 3: '本部门', 4: '本部门及以下', 5: '仅本人' } },
  },
  'system/auth/menu/list': {
    list: '/system/auth/menuList', add: '/system/auth/addMenu', edit: '/system/auth/editMenu', get: '/system/auth/menu',
    del: '/system/auth/deleteMenu', key: 'id', tree: { children: 'children' },
    dicts: { status: 'sys_normal_disable', alwaysShow: 'sys_show_hide', visible: 'sys_show_hide' },
    aliases: { menuName: 'title', parentId: 'pid', orderNum: 'weigh', visible: 'alwaysShow', is_frame: 'isFrame' },
    special: 'menu',
    columns: ['title', 'name', 'menuType', 'weigh', 'path', 'component', 'status', 'alwaysShow'],
    enums: { menuType: { 0: '目录', 1: '菜单', 2: '按钮' }, is_frame: { 0: '否', 1: '是' } },
  },
  'system/config/dict/list': {
    list: '/system/config/dict/type/list', add: '/system/config/dict/type/add', edit: '/system/config/dict/type/edit',
    get: '/system/config/dict/type/one', del: '/system/config/dict/type/delete', key: 'dictId', dicts: common,
    special: 'dict',
  },
  'system/config/sysConfig/list': {
    list: '/system/config/sysConfig/list', add: '/system/config/sysConfig/add', edit: '/system/config/sysConfig/edit',
    get: '/system/config/sysConfig/one', del: '/system/config/sysConfig/delete', key: 'configId',
    dicts: { configType: 'sys_yes_no' },
  },
  'system/monitor/online/list': {
    list: '/system/monitor/online/list', key: 'id', special: 'online',
  },
  'system/monitor/job/list': {
    list: '/system/monitor/job/list', add: '/system/monitor/job/add', edit: '/system/monitor/job/edit',
    get: '/system/monitor/job/get', del: '/system/monitor/job/delete', key: 'jobId',
    dicts: { status: 'sys_job_status', jobGroup: 'sys_job_group', misfirePolicy: 'sys_job_policy' },
    columns: ['jobId', 'jobName', 'jobGroup', 'invokeTarget', 'cronExpression', 'misfirePolicy', 'status', 'remark'],
    special: 'job',
  },
  'system/monitor/loginLog/list': {
    list: '/system/monitor/loginLog/list', del: '/system/monitor/loginLog/delete', clear: '/system/monitor/loginLog/clear',
    key: 'infoId', dicts: { status: 'sys_common_status' },
  },
  'system/monitor/operLog/list': {
    list: '/system/monitor/operLog/list', del: '/system/monitor/operLog/delete', clear: '/system/monitor/operLog/clear',
    detail: '/system/monitor/operLog/detail',
    key: 'operId', dicts: { status: 'sys_common_status', businessType: 'sys_oper_type' },
    columns: ['operId', 'title', 'businessType', 'requestMethod', 'operName', 'operUrl', 'operIp', 'status', 'operTime'],
  },
  'system/tools/gen/list': { special: 'gen' },
  'system/monitor/server/info': { special: 'monitor' },
  'system/config/webSet/index': { special: 'webSet' },
  'system/user/profile/index': { special: 'profile' },
};

/// The page of a menu entry: a seeded one, or one found from the generator's route names. Null when
/// neither names a list.
export function resourceFor(menu) {
  const component = menu.component || '';
  if (SEEDED[component]) return { title: menu.menuName || menu.title, ...SEEDED[component] };
  const base = component.replace(/\/index$/, '').replace(/\/[^/]*$/, '').replace(/^plugins\//, '');
  for (const prefix of [`/${base}`, `/system/${base}`]) {
    if (!base || !hasRoute(`${prefix}/list`)) continue;
    const route = (name) => (hasRoute(`${prefix}/${name}`) ? `${prefix}/${name}` : '');
    return {
      title: menu.menuName || menu.title, list: `${prefix}/list`, add: route('add'), edit: route('edit'),
      get: route('get') || route('one'), del: route('delete'), key: 'id',
    };
  }
  return null;
}

/// The label of a field: the description's title, a known label, or what the field's "must not be
/// empty" message names, else the name itself.
export function labelOf(field, name = field?.name) {
  if (field?.title) return field.title;
  if (LABELS[name]) return LABELS[name];
  const msg = field?.rules?.find((r) => r.message)?.message || field?.messages || '';
  const m = msg.match(/^(.{1,12}?)(不能为空|必须|只能|不能)/);
  return m ? m[1] : name;
}
