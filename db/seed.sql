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

INSERT INTO sys_user (id, user_name, mobile, user_nickname, birthday, user_password, user_salt, user_status,
                      user_email, sex, avatar, dept_id, remark, is_admin, address, `describe`, phone_num,
                      last_login_ip, created_at, updated_at)
VALUES (1, 'admin', '13578342363', '超级管理员', 0, '!', '!', 1,
        '', 0, '', 101, '', 1, '', '', '',
        '', NOW(), NOW());

INSERT INTO sys_web_set (web_id, web_content)
VALUES (1, '{}');
