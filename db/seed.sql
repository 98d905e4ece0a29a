-- Starting rows of a fresh install, loaded once after db/schema.sql into the current database.
-- The administrator's password and salt are placeholders that match no password: scripts/run
-- replaces them with a fresh salt and the hash of the initial password.

SET NAMES utf8mb4;
-- Times are stored in the server's own zone (Asia/Shanghai, no daylight saving).
SET time_zone = '+08:00';

INSERT INTO sys_dept (dept_id, parent_id, ancestors, dept_name, order_num, leader, phone, email, status,
                      created_by, updated_by, created_at, updated_at)
VALUES (100, 0, '0', 'Velmo科技', 0, '', '', '', '1', 1, 1, NOW(), NOW()),
       (101, 100, '0,100', '研发部门', 1, '', '', '', '1', 1, 1, NOW(), NOW());

-- Posts a new user can be given; all in use.
INSERT INTO sys_post (post_id, post_code, post_name, post_sort, status, remark, created_by, updated_by,
                      created_at, updated_at)
VALUES (1, 'ceo', '董事长', 1, '1', '', 1, 1, NOW(), NOW()),
       (2, 'se', '项目经理', 2, '1', '', 1, 1, NOW(), NOW()),
       (3, 'hr', '人力资源', 3, '1', '', 1, 1, NOW(), NOW()),
       (4, 'user', '普通员工', 4, '1', '', 1, 1, NOW(), NOW());

INSERT INTO sys_user (id, user_name, mobile, user_nickname, birthday, user_password, user_salt, user_status,
                      user_email, sex, avatar, dept_id, remark, is_admin, address, `describe`, phone_num,
                      last_login_ip, created_at, updated_at)
VALUES (1, 'admin', '13578342363', '超级管理员', 0, '!', '!', 1,
        '', 0, '', 100, '', 1, '', '', '',
        '', NOW(), NOW());

INSERT INTO sys_web_set (web_id, web_content)
VALUES (1, '{}');

-- ---------------------------------------------------------------------------------------------
-- Menu rules: the console's navigation (directories 0, pages 1) and one button (2) per interface
-- path. A button's name is the path without its leading "/", which is what the access check
-- matches; the paths of sign-in and sign-out have no rule, so they stay open without a token.
-- Directories and pages are named "nav/..." so that their names can never match a request path.
-- Ids: directories 1-9, pages 11-59 (tens digit = directory), buttons page * 100 + n; buttons
-- directly below a directory are directory * 100 + n. New rules continue after the highest id.
-- "nocheck" opens a rule to every signed-in user: the personal centre (who am I, own menus, own
-- profile), the uploads and the dictionary lookup by type key, which every page needs for its
-- drop-down choices and labels, so a new role works without being granted them.
-- ---------------------------------------------------------------------------------------------

INSERT INTO sys_auth_rule (id, pid, name, title, icon, `condition`, remark, menu_type, weigh, status,
                           always_show, path, jump_path, component, is_frame, module_type, model_id,
                           created_at, updated_at)
VALUES (1, 0, 'nav/system', '系统管理', 'system', '', '', 0, 100, 1, 1, 'system',
        '', '', 0, 'sys_admin', 0, NOW(), NOW()),
       (2, 0, 'nav/config', '系统配置', 'set', '', '', 0, 90, 1, 1, 'config',
        '', '', 0, 'sys_admin', 0, NOW(), NOW()),
       (3, 0, 'nav/monitor', '系统监控', 'monitor', '', '', 0, 80, 1, 1, 'monitor',
        '', '', 0, 'sys_admin', 0, NOW(), NOW()),
       (4, 0, 'nav/tools', '系统工具', 'tool', '', '', 0, 70, 1, 1, 'tools',
        '', '', 0, 'sys_admin', 0, NOW(), NOW()),
       -- Hidden from the navigation but routed for everybody: the profile page is reached from the
       -- user's own menu, not from the side bar.
       (5, 0, 'nav/personal', '个人中心', 'user', 'nocheck', '', 0, 10, 1, 0, 'personal',
        '', '', 0, 'sys_admin', 0, NOW(), NOW()),

       (11, 1, 'nav/system/user', '用户管理', 'user', '', '', 1, 50, 1, 1, 'user',
        '', 'system/auth/user/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (12, 1, 'nav/system/dept', '部门管理', 'tree', '', '', 1, 40, 1, 1, 'dept',
        '', 'system/auth/dept/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (13, 1, 'nav/system/post', '岗位管理', 'post', '', '', 1, 30, 1, 1, 'post',
        '', 'system/auth/post/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (14, 1, 'nav/system/role', '角色管理', 'peoples', '', '', 1, 20, 1, 1, 'role',
        '', 'system/auth/role/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (15, 1, 'nav/system/menu', '菜单管理', 'tree-table', '', '', 1, 10, 1, 1, 'menu',
        '', 'system/auth/menu/list', 0, 'sys_admin', 0, NOW(), NOW()),

       (21, 2, 'nav/config/dict', '字典管理', 'dict', '', '', 1, 30, 1, 1, 'dict',
        '', 'system/config/dict/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (22, 2, 'nav/config/sysConfig', '参数管理', 'edit', '', '', 1, 20, 1, 1, 'sysConfig',
        '', 'system/config/sysConfig/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (23, 2, 'nav/config/webSet', '网站设置', 'international', '', '', 1, 10, 1, 1, 'webSet',
        '', 'system/config/webSet/index', 0, 'sys_admin', 0, NOW(), NOW()),

       (31, 3, 'nav/monitor/online', '在线用户', 'online', '', '', 1, 50, 1, 1, 'online',
        '', 'system/monitor/online/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (32, 3, 'nav/monitor/job', '定时任务', 'job', '', '', 1, 40, 1, 1, 'job',
        '', 'system/monitor/job/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (33, 3, 'nav/monitor/server', '服务监控', 'server', '', '', 1, 30, 1, 1, 'server',
        '', 'system/monitor/server/info', 0, 'sys_admin', 0, NOW(), NOW()),
       (34, 3, 'nav/monitor/loginLog', '登录日志', 'logininfor', '', '', 1, 20, 1, 1, 'loginLog',
        '', 'system/monitor/loginLog/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (35, 3, 'nav/monitor/operLog', '操作日志', 'form', '', '', 1, 10, 1, 1, 'operLog',
        '', 'system/monitor/operLog/list', 0, 'sys_admin', 0, NOW(), NOW()),

       (41, 4, 'nav/tools/gen', '代码生成', 'code', '', '', 1, 20, 1, 1, 'gen',
        '', 'system/tools/gen/list', 0, 'sys_admin', 0, NOW(), NOW()),
       (42, 4, 'nav/tools/demoGenClass', '演示分类', 'list', '', '', 1, 10, 1, 1, 'demoGenClass',
        '', 'system/demoGenClass/list', 0, 'sys_admin', 0, NOW(), NOW()),

       (51, 5, 'nav/personal/profile', '个人资料', 'user', 'nocheck', '', 1, 10, 1, 0, 'profile',
        '', 'system/user/profile/index', 0, 'sys_admin', 0, NOW(), NOW());

-- Buttons. Columns left out take their defaults: no icon, path or component, weigh 0 (siblings
-- then keep id order), not an external link.
INSERT INTO sys_auth_rule (id, pid, name, title, `condition`, menu_type, status, always_show, module_type,
                           created_at, updated_at)
VALUES -- 个人中心: every signed-in user
       (501, 5, 'system/user/getInfo', '用户信息', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (502, 5, 'system/user/getRouters', '用户菜单', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (503, 5, 'system/upload/upImg', '上传图片', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (504, 5, 'system/upload/ckEditorUp', '编辑器上传', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (505, 5, 'system/upload/upImgs', '批量上传图片', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (506, 5, 'system/upload/upFile', '上传文件', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (507, 5, 'system/upload/upFiles', '批量上传文件', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 个人资料
       (5101, 51, 'system/user/profile', '查看个人资料', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (5102, 51, 'system/user/avatar', '上传头像', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (5103, 51, 'system/user/edit', '修改个人资料', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (5104, 51, 'system/user/updatePwd', '修改密码', 'nocheck', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 用户管理 (the department tree is the user page's filter and form choice)
       (1101, 11, 'system/auth/userList', '用户列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1102, 11, 'system/auth/userGet', '用户表单选项', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1103, 11, 'system/auth/addUser', '添加用户', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1104, 11, 'system/auth/getEditUser', '用户编辑信息', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1105, 11, 'system/auth/editUser', '修改用户', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1106, 11, 'system/auth/resetUserPwd', '重置用户密码', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1107, 11, 'system/auth/changeUserStatus', '设置用户状态', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1108, 11, 'system/auth/deleteUser', '删除用户', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1109, 11, 'system/auth/deptTreeSelect', '部门树选项', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 部门管理
       (1201, 12, 'system/auth/deptList', '部门列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1202, 12, 'system/auth/deptAdd', '添加部门', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1203, 12, 'system/auth/deptGet', '部门详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1204, 12, 'system/auth/deptEdit', '修改部门', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1205, 12, 'system/auth/deptDelete', '删除部门', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 岗位管理
       (1301, 13, 'system/auth/postList', '岗位列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1302, 13, 'system/auth/postGet', '岗位详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1303, 13, 'system/auth/postAdd', '添加岗位', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1304, 13, 'system/auth/postEdit', '修改岗位', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1305, 13, 'system/auth/postDelete', '删除岗位', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 角色管理 (GET and POST of addRole, and of editRole, share one rule: form data and save)
       (1401, 14, 'system/auth/roleList', '角色列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1402, 14, 'system/auth/addRole', '添加角色', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1403, 14, 'system/auth/editRole', '修改角色', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1404, 14, 'system/auth/statusSetRole', '设置角色状态', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1405, 14, 'system/auth/roleDataScope', '设置数据权限', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1406, 14, 'system/auth/deleteRole', '删除角色', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1407, 14, 'system/auth/roleDeptTreeSelect', '角色部门树', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 菜单管理
       (1501, 15, 'system/auth/menuList', '菜单列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1502, 15, 'system/auth/getMenus', '上级菜单选项', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1503, 15, 'system/auth/addMenu', '添加菜单', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1504, 15, 'system/auth/modelOptions', '模型选项', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1505, 15, 'system/auth/menu', '菜单详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1506, 15, 'system/auth/editMenu', '修改菜单', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (1507, 15, 'system/auth/deleteMenu', '删除菜单', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 字典管理
       (2101, 21, 'system/config/dict/type/list', '字典类型列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2102, 21, 'system/config/dict/type/add', '添加字典类型', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2103, 21, 'system/config/dict/type/one', '字典类型详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2104, 21, 'system/config/dict/type/edit', '修改字典类型', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2105, 21, 'system/config/dict/type/delete', '删除字典类型', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2106, 21, 'system/config/dict/type/optionSelect', '字典类型选项', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2107, 21, 'system/config/dict/data/GetDictData', '按类型读取字典', '', 2, 1, 1,
        'sys_admin', NOW(), NOW()),
       (2108, 21, 'system/config/dict/data/list', '字典数据列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2109, 21, 'system/config/dict/data/add', '添加字典数据', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2110, 21, 'system/config/dict/data/one', '字典数据详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2111, 21, 'system/config/dict/data/edit', '修改字典数据', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2112, 21, 'system/config/dict/data/delete', '删除字典数据', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 参数管理
       (2201, 22, 'system/config/sysConfig/list', '参数列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2202, 22, 'system/config/sysConfig/add', '添加参数', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2203, 22, 'system/config/sysConfig/one', '参数详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2204, 22, 'system/config/sysConfig/edit', '修改参数', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2205, 22, 'system/config/sysConfig/delete', '删除参数', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 网站设置
       (2301, 23, 'system/config/sysWebSet', '查看网站设置', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (2302, 23, 'system/config/sysWebSet/update', '保存网站设置', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 在线用户
       (3101, 31, 'system/monitor/online/list', '在线用户列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3102, 31, 'system/monitor/online/forceLogout', '强制退出', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 定时任务
       (3201, 32, 'system/monitor/job/list', '任务列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3202, 32, 'system/monitor/job/add', '添加任务', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3203, 32, 'system/monitor/job/get', '任务详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3204, 32, 'system/monitor/job/edit', '修改任务', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3205, 32, 'system/monitor/job/start', '启动任务', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3206, 32, 'system/monitor/job/stop', '停止任务', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3207, 32, 'system/monitor/job/run', '执行一次任务', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3208, 32, 'system/monitor/job/delete', '删除任务', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 服务监控
       (3301, 33, 'system/monitor/server/info', '服务信息', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 登录日志
       (3401, 34, 'system/monitor/loginLog/list', '登录日志列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3402, 34, 'system/monitor/loginLog/delete', '删除登录日志', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3403, 34, 'system/monitor/loginLog/clear', '清空登录日志', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 操作日志
       (3501, 35, 'system/monitor/operLog/list', '操作日志列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3502, 35, 'system/monitor/operLog/detail', '操作日志详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3503, 35, 'system/monitor/operLog/delete', '删除操作日志', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (3504, 35, 'system/monitor/operLog/clear', '清空操作日志', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 代码生成
       (4101, 41, 'system/tools/gen/tableList', '生成表列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4102, 41, 'system/tools/gen/dataList', '数据库表列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4103, 41, 'system/tools/gen/importTableSave', '导入表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4104, 41, 'system/tools/gen/delete', '删除生成表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4105, 41, 'system/tools/gen/columnList', '生成字段列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4106, 41, 'system/tools/gen/relationTable', '关联表选项', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4107, 41, 'system/tools/gen/editSave', '保存生成设置', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4108, 41, 'system/tools/gen/preview', '预览代码', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4109, 41, 'system/tools/gen/batchGenCode', '生成代码', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       -- 演示分类
       (4201, 42, 'system/demoGenClass/list', '分类列表', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4202, 42, 'system/demoGenClass/get', '分类详情', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4203, 42, 'system/demoGenClass/add', '添加分类', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4204, 42, 'system/demoGenClass/edit', '修改分类', '', 2, 1, 1, 'sys_admin', NOW(), NOW()),
       (4205, 42, 'system/demoGenClass/delete', '删除分类', '', 2, 1, 1, 'sys_admin', NOW(), NOW());

-- ---------------------------------------------------------------------------------------------
-- Dictionaries of the console's pages. Values are the codes the tables store:
--   sys_normal_disable  users (user_status), departments and posts ('1' text), menu rules,
--                       dictionaries: 1 enabled, 0 disabled
--   sys_user_sex        sys_user.sex; 0 is the column default, so it means "not given"
--   sys_show_hide       sys_auth_rule.always_show
--   sys_yes_no          flags such as sys_dict_data.is_default, sys_config.config_type
--   sys_job_status      sys_job.status: 0 scheduled, 1 paused
--   sys_job_group       sys_job.job_group, a free text used only to filter the job list
--   sys_job_policy      sys_job.misfire_policy: 1 repeats, any other value runs once
--   sys_oper_type       sys_oper_log.business_type; rows are written with the default 0
--   sys_common_status   outcome in both logs: 1 success, 0 failure
--   gov_cate_models     the content-model categories offered to "gov_work" rules; no entries
--                       until an administrator adds one per category id of sys_model_info
-- ---------------------------------------------------------------------------------------------

INSERT INTO sys_dict_type (dict_id, dict_name, dict_type, status, create_by, remark, created_at, updated_at)
VALUES (1, '系统状态', 'sys_normal_disable', 1, 1, '正常或停用', NOW(), NOW()),
       (2, '用户性别', 'sys_user_sex', 1, 1, '用户的性别', NOW(), NOW()),
       (3, '显示状态', 'sys_show_hide', 1, 1, '菜单在导航中显示或隐藏', NOW(), NOW()),
       (4, '系统是否', 'sys_yes_no', 1, 1, '是或否', NOW(), NOW()),
       (5, '任务状态', 'sys_job_status', 1, 1, '定时任务的状态', NOW(), NOW()),
       (6, '任务分组', 'sys_job_group', 1, 1, '定时任务的分组', NOW(), NOW()),
       (7, '任务执行策略', 'sys_job_policy', 1, 1, '定时任务重复执行或只执行一次', NOW(), NOW()),
       (8, '操作类型', 'sys_oper_type', 1, 1, '操作日志的业务类型', NOW(), NOW()),
       (9, '操作结果', 'sys_common_status', 1, 1, '操作日志和登录日志的结果', NOW(), NOW()),
       (10, '模型分类', 'gov_cate_models', 1, 1, '键值为内容模型的分类ID', NOW(), NOW());

INSERT INTO sys_dict_data (dict_code, dict_sort, dict_label, dict_value, dict_type, css_class, list_class,
                           is_default, status, create_by, remark, created_at, updated_at)
VALUES (1, 1, '正常', '1', 'sys_normal_disable', '', 'primary', 1, 1, 1, '', NOW(), NOW()),
       (2, 2, '停用', '0', 'sys_normal_disable', '', 'danger', 0, 1, 1, '', NOW(), NOW()),

       (3, 1, '男', '1', 'sys_user_sex', '', '', 0, 1, 1, '', NOW(), NOW()),
       (4, 2, '女', '2', 'sys_user_sex', '', '', 0, 1, 1, '', NOW(), NOW()),
       (5, 3, '保密', '0', 'sys_user_sex', '', '', 1, 1, 1, '', NOW(), NOW()),

       (6, 1, '显示', '1', 'sys_show_hide', '', 'primary', 1, 1, 1, '', NOW(), NOW()),
       (7, 2, '隐藏', '0', 'sys_show_hide', '', 'danger', 0, 1, 1, '', NOW(), NOW()),

       (8, 1, '是', '1', 'sys_yes_no', '', 'primary', 0, 1, 1, '', NOW(), NOW()),
       (9, 2, '否', '0', 'sys_yes_no', '', 'danger', 1, 1, 1, '', NOW(), NOW()),

       (10, 1, '正常', '0', 'sys_job_status', '', 'primary', 1, 1, 1, '', NOW(), NOW()),
       (11, 2, '暂停', '1', 'sys_job_status', '', 'danger', 0, 1, 1, '', NOW(), NOW()),

       (12, 1, '默认', 'DEFAULT', 'sys_job_group', '', '', 1, 1, 1, '', NOW(), NOW()),
       (13, 2, '系统', 'SYSTEM', 'sys_job_group', '', '', 0, 1, 1, '', NOW(), NOW()),

       (14, 1, '重复执行', '1', 'sys_job_policy', '', 'primary', 1, 1, 1, '', NOW(), NOW()),
       (15, 2, '执行一次', '0', 'sys_job_policy', '', 'info', 0, 1, 1, '', NOW(), NOW()),

       (16, 1, '其它', '0', 'sys_oper_type', '', 'info', 1, 1, 1, '', NOW(), NOW()),
       (17, 2, '新增', '1', 'sys_oper_type', '', 'info', 0, 1, 1, '', NOW(), NOW()),
       (18, 3, '修改', '2', 'sys_oper_type', '', 'info', 0, 1, 1, '', NOW(), NOW()),
       (19, 4, '删除', '3', 'sys_oper_type', '', 'danger', 0, 1, 1, '', NOW(), NOW()),
       (20, 5, '授权', '4', 'sys_oper_type', '', 'primary', 0, 1, 1, '', NOW(), NOW()),
       (21, 6, '导出', '5', 'sys_oper_type', '', 'warning', 0, 1, 1, '', NOW(), NOW()),
       (22, 7, '导入', '6', 'sys_oper_type', '', 'warning', 0, 1, 1, '', NOW(), NOW()),
       (23, 8, '强退', '7', 'sys_oper_type', '', 'danger', 0, 1, 1, '', NOW(), NOW()),
       (24, 9, '生成代码', '8', 'sys_oper_type', '', 'warning', 0, 1, 1, '', NOW(), NOW()),
       (25, 10, '清空数据', '9', 'sys_oper_type', '', 'danger', 0, 1, 1, '', NOW(), NOW()),

       (26, 1, '成功', '1', 'sys_common_status', '', 'primary', 1, 1, 1, '', NOW(), NOW()),
       (27, 2, '失败', '0', 'sys_common_status', '', 'danger', 0, 1, 1, '', NOW(), NOW());

-- ---------------------------------------------------------------------------------------------
-- System parameters every upload looks up; without them each upload is refused. Extension lists
-- are split at "," without trimming, so they hold no blanks. Sizes are a number with K, KB, M or
-- MB (or none, for bytes); both stay below server.UploadMaxBodyBytes (32 MiB by default), the
-- body limit of the upload routes.
-- ---------------------------------------------------------------------------------------------

INSERT INTO sys_config (config_id, config_name, config_key, config_value, config_type, create_by, remark,
                        created_at, updated_at)
VALUES (1, '图片上传类型', 'sys.uploadFile.imageType', 'jpg,jpeg,png,gif,bmp,webp', 1, 1,
        '允许上传的图片后缀，用英文逗号分隔，不带点', NOW(), NOW()),
       (2, '图片上传大小', 'sys.uploadFile.imageSize', '10M', 1, 1,
        '单张图片的最大尺寸，格式如 512K、10M，最大单位为MB', NOW(), NOW()),
       (3, '文件上传类型', 'sys.uploadFile.fileType',
        'doc,docx,xls,xlsx,ppt,pptx,pdf,txt,csv,md,zip,rar,7z,gz,mp3,mp4,jpg,jpeg,png,gif', 1, 1,
        '允许上传的文件后缀，用英文逗号分隔，不带点', NOW(), NOW()),
       (4, '文件上传大小', 'sys.uploadFile.fileSize', '20M', 1, 1,
        '单个文件的最大尺寸，格式如 512K、20M，最大单位为MB', NOW(), NOW());

-- ---------------------------------------------------------------------------------------------
-- The administrator role, granted every menu rule above, and the administrator's membership in it.
-- The administrator also passes every check as a super administrator (system.notCheckAuthAdminIds);
-- the role is what a second administrator account is given.
-- ---------------------------------------------------------------------------------------------

INSERT INTO sys_role (id, status, list_order, name, remark, data_scope)
VALUES (1, 1, 0, '超级管理员', '拥有全部菜单权限', 1);

INSERT INTO casbin_rule (ptype, v0, v1, v2)
SELECT 'p', '1', CAST(id AS CHAR), 'All' FROM sys_auth_rule ORDER BY id;

INSERT INTO casbin_rule (ptype, v0, v1)
VALUES ('g', '1', '1');
-- Jobs. checkUserOnline drops the online rows of sessions that ended (expired, or lost with a
-- restart when sessions live in process memory); status 0 starts it at every process start, and
-- misfire_policy 1 repeats it every five minutes.
-- ---------------------------------------------------------------------------------------------

INSERT INTO sys_job (job_id, job_name, job_params, job_group, invoke_target, cron_expression, misfire_policy,
                     concurrent, status, create_by, remark, created_at, updated_at)
VALUES (1, '清理离线会话', '', 'SYSTEM', 'checkUserOnline', '0 */5 * * * *', 1, 0, 0, 1,
        '每五分钟删除令牌会话已结束的在线用户记录', NOW(), NOW());
