-- Velmo database schema: every table of the system, created in the current database.
-- Reloadable: each table is dropped first. No rows are inserted here.
-- Columns omitted by an insert take their defaults (0, '' or NULL for times), so every
-- column except the automatic ones has a NOT NULL default.
-- Loads on MariaDB and on MySQL 8: TEXT defaults are written as expressions (DEFAULT ('')), and
-- every integer column is BIGINT, wide enough for any value the server accepts. scripts/check_schema
-- checks both.
-- A unique value of a table with soft deletion is held by live rows only: the unique key lies on an
-- invisible generated column `live_<column>` that holds the value while deleted_at is NULL and NULL
-- afterwards (NULLs never collide), so a deleted row keeps its data but frees its value. Invisible
-- columns are left out of SELECT * and of inserts without a column list; the key keeps the column's
-- name, so the duplicate-key message names it as before.

SET NAMES utf8mb4;

-- ---------------------------------------------------------------------------------------------
-- Identity and access
-- ---------------------------------------------------------------------------------------------

DROP TABLE IF EXISTS `casbin_rule`;
CREATE TABLE `casbin_rule` (
    `ptype` VARCHAR(255) NOT NULL DEFAULT '',
    `v0` VARCHAR(256) NOT NULL DEFAULT '',
    `v1` VARCHAR(256) NOT NULL DEFAULT '',
    `v2` VARCHAR(256) NOT NULL DEFAULT '',
    `v3` VARCHAR(256) NOT NULL DEFAULT '',
    `v4` VARCHAR(256) NOT NULL DEFAULT '',
    `v5` VARCHAR(256) NOT NULL DEFAULT ''
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'policy and grouping lines';

DROP TABLE IF EXISTS `sys_auth_rule`;
CREATE TABLE `sys_auth_rule` (
    `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `pid` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `name` VARCHAR(255) NOT NULL DEFAULT '',
    `title` VARCHAR(255) NOT NULL DEFAULT '',
    `icon` VARCHAR(300) NOT NULL DEFAULT '',
    `condition` VARCHAR(255) NOT NULL DEFAULT '',
    `remark` VARCHAR(255) NOT NULL DEFAULT '',
    `menu_type` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `weigh` BIGINT NOT NULL DEFAULT 0,
    `status` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `always_show` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `path` VARCHAR(255) NOT NULL DEFAULT '',
    `jump_path` VARCHAR(255) NOT NULL DEFAULT '',
    `component` VARCHAR(255) NOT NULL DEFAULT '',
    `is_frame` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `module_type` VARCHAR(255) NOT NULL DEFAULT '',
    `model_id` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `created_at` DATETIME NULL DEFAULT NULL,
    `updated_at` DATETIME NULL DEFAULT NULL,
    `deleted_at` DATETIME NULL DEFAULT NULL,
    `live_name` VARCHAR(255) AS (IF(`deleted_at` IS NULL, `name`, NULL)) VIRTUAL INVISIBLE,
    PRIMARY KEY (`id`),
    UNIQUE KEY `name` (`live_name`),
    KEY `pid` (`pid`),
    KEY `weigh` (`weigh`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'menu rules';

DROP TABLE IF EXISTS `sys_model_info`;
CREATE TABLE `sys_model_info` (
    `model_id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `model_category_id` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `model_name` VARCHAR(255) NOT NULL DEFAULT '',
    `model_title` VARCHAR(255) NOT NULL DEFAULT '',
    `model_pk` VARCHAR(255) NOT NULL DEFAULT '',
    `model_order` VARCHAR(255) NOT NULL DEFAULT '',
    `model_sort` VARCHAR(255) NOT NULL DEFAULT '',
    `model_list` TEXT NOT NULL DEFAULT (''),
    `model_edit` TEXT NOT NULL DEFAULT (''),
    `model_indexes` TEXT NOT NULL DEFAULT (''),
    `search_list` TEXT NOT NULL DEFAULT (''),
    `create_time` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `update_time` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `model_status` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `model_engine` VARCHAR(255) NOT NULL DEFAULT '',
    `create_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `update_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    PRIMARY KEY (`model_id`),
    UNIQUE KEY `model_name` (`model_name`),
    KEY `model_category_id` (`model_category_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'content model catalogue';

DROP TABLE IF EXISTS `sys_role`;
CREATE TABLE `sys_role` (
    `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `status` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `list_order` DOUBLE NOT NULL DEFAULT 0,
    `name` VARCHAR(255) NOT NULL DEFAULT '',
    `remark` VARCHAR(255) NOT NULL DEFAULT '',
    `data_scope` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    PRIMARY KEY (`id`),
    KEY `status` (`status`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'roles';

DROP TABLE IF EXISTS `sys_role_dept`;
CREATE TABLE `sys_role_dept` (
    `role_id` BIGINT NOT NULL,
    `dept_id` BIGINT NOT NULL,
    PRIMARY KEY (`role_id`, `dept_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'departments of a custom data scope';

DROP TABLE IF EXISTS `sys_user`;
CREATE TABLE `sys_user` (
    `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `user_name` VARCHAR(255) NOT NULL DEFAULT '',
    `mobile` VARCHAR(255) NOT NULL DEFAULT '',
    `user_nickname` VARCHAR(255) NOT NULL DEFAULT '',
    `birthday` BIGINT NOT NULL DEFAULT 0,
    `user_password` VARCHAR(255) NOT NULL DEFAULT '',
    `user_salt` CHAR(10) NOT NULL DEFAULT '',
    `user_status` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `user_email` VARCHAR(255) NOT NULL DEFAULT '',
    `sex` BIGINT NOT NULL DEFAULT 0,
    `avatar` VARCHAR(255) NOT NULL DEFAULT '',
    `dept_id` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `remark` VARCHAR(255) NOT NULL DEFAULT '',
    `is_admin` BIGINT NOT NULL DEFAULT 0,
    `address` VARCHAR(255) NOT NULL DEFAULT '',
    `describe` VARCHAR(255) NOT NULL DEFAULT '',
    `phone_num` VARCHAR(255) NOT NULL DEFAULT '',
    `last_login_ip` VARCHAR(255) NOT NULL DEFAULT '',
    `last_login_time` DATETIME NULL DEFAULT NULL,
    `created_at` DATETIME NULL DEFAULT NULL,
    `updated_at` DATETIME NULL DEFAULT NULL,
    `deleted_at` DATETIME NULL DEFAULT NULL,
    `live_user_name` VARCHAR(255) AS (IF(`deleted_at` IS NULL, `user_name`, NULL)) VIRTUAL INVISIBLE,
    `live_mobile` VARCHAR(255) AS (IF(`deleted_at` IS NULL, `mobile`, NULL)) VIRTUAL INVISIBLE,
    PRIMARY KEY (`id`),
    UNIQUE KEY `user_name` (`live_user_name`),
    UNIQUE KEY `mobile` (`live_mobile`),
    KEY `user_nickname` (`user_nickname`),
    KEY `dept_id` (`dept_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'user accounts';

DROP TABLE IF EXISTS `sys_user_post`;
CREATE TABLE `sys_user_post` (
    `user_id` BIGINT NOT NULL,
    `post_id` BIGINT NOT NULL,
    PRIMARY KEY (`user_id`, `post_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'posts held by a user';

DROP TABLE IF EXISTS `sys_user_online`;
CREATE TABLE `sys_user_online` (
    `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `uuid` CHAR(32) NOT NULL DEFAULT '',
    `token` VARCHAR(512) NOT NULL DEFAULT '',
    `create_time` DATETIME NULL DEFAULT NULL,
    `user_name` VARCHAR(255) NOT NULL DEFAULT '',
    `ip` VARCHAR(255) NOT NULL DEFAULT '',
    `explorer` VARCHAR(255) NOT NULL DEFAULT '',
    `os` VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (`id`),
    UNIQUE KEY `token` (`token`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'signed-in sessions';

DROP TABLE IF EXISTS `sys_dept`;
CREATE TABLE `sys_dept` (
    `dept_id` BIGINT NOT NULL AUTO_INCREMENT,
    `parent_id` BIGINT NOT NULL DEFAULT 0,
    `ancestors` VARCHAR(255) NOT NULL DEFAULT '',
    `dept_name` VARCHAR(255) NOT NULL DEFAULT '',
    `order_num` BIGINT NOT NULL DEFAULT 0,
    `leader` VARCHAR(255) NOT NULL DEFAULT '',
    `phone` VARCHAR(255) NOT NULL DEFAULT '',
    `email` VARCHAR(255) NOT NULL DEFAULT '',
    `status` VARCHAR(255) NOT NULL DEFAULT '0',
    `del_flag` CHAR(1) NOT NULL DEFAULT '0',
    `created_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `updated_by` BIGINT NOT NULL DEFAULT 0,
    `created_at` DATETIME NULL DEFAULT NULL,
    `updated_at` DATETIME NULL DEFAULT NULL,
    `deleted_at` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`dept_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'department tree';

DROP TABLE IF EXISTS `sys_post`;
CREATE TABLE `sys_post` (
    `post_id` BIGINT NOT NULL AUTO_INCREMENT,
    `post_code` VARCHAR(255) NOT NULL DEFAULT '',
    `post_name` VARCHAR(255) NOT NULL DEFAULT '',
    `post_sort` BIGINT NOT NULL DEFAULT 0,
    `status` VARCHAR(255) NOT NULL DEFAULT '0',
    `remark` VARCHAR(500) NOT NULL DEFAULT '',
    `created_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `updated_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `created_at` DATETIME NULL DEFAULT NULL,
    `updated_at` DATETIME NULL DEFAULT NULL,
    `deleted_at` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`post_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'posts';

-- ---------------------------------------------------------------------------------------------
-- Settings, logs and jobs
-- ---------------------------------------------------------------------------------------------

DROP TABLE IF EXISTS `sys_config`;
CREATE TABLE `sys_config` (
    `config_id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `config_name` VARCHAR(255) NOT NULL DEFAULT '',
    `config_key` VARCHAR(255) NOT NULL DEFAULT '',
    `config_value` VARCHAR(500) NOT NULL DEFAULT '',
    `config_type` BIGINT NOT NULL DEFAULT 0,
    `create_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `update_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `remark` VARCHAR(500) NOT NULL DEFAULT '',
    `created_at` DATETIME NULL DEFAULT NULL,
    `updated_at` DATETIME NULL DEFAULT NULL,
    `deleted_at` DATETIME NULL DEFAULT NULL,
    `live_config_key` VARCHAR(255) AS (IF(`deleted_at` IS NULL, `config_key`, NULL)) VIRTUAL INVISIBLE,
    PRIMARY KEY (`config_id`),
    UNIQUE KEY `config_key` (`live_config_key`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'system parameters';

DROP TABLE IF EXISTS `sys_dict_type`;
CREATE TABLE `sys_dict_type` (
    `dict_id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `dict_name` VARCHAR(255) NOT NULL DEFAULT '',
    `dict_type` VARCHAR(255) NOT NULL DEFAULT '',
    `status` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `create_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `update_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `remark` VARCHAR(500) NOT NULL DEFAULT '',
    `created_at` DATETIME NULL DEFAULT NULL,
    `updated_at` DATETIME NULL DEFAULT NULL,
    `deleted_at` DATETIME NULL DEFAULT NULL,
    `live_dict_type` VARCHAR(255) AS (IF(`deleted_at` IS NULL, `dict_type`, NULL)) VIRTUAL INVISIBLE,
    PRIMARY KEY (`dict_id`),
    UNIQUE KEY `dict_type` (`live_dict_type`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'dictionary types';

DROP TABLE IF EXISTS `sys_dict_data`;
CREATE TABLE `sys_dict_data` (
    `dict_code` BIGINT NOT NULL AUTO_INCREMENT,
    `dict_sort` BIGINT NOT NULL DEFAULT 0,
    `dict_label` VARCHAR(255) NOT NULL DEFAULT '',
    `dict_value` VARCHAR(255) NOT NULL DEFAULT '',
    `dict_type` VARCHAR(255) NOT NULL DEFAULT '',
    `css_class` VARCHAR(255) NOT NULL DEFAULT '',
    `list_class` VARCHAR(255) NOT NULL DEFAULT '',
    `is_default` BIGINT NOT NULL DEFAULT 0,
    `status` BIGINT NOT NULL DEFAULT 0,
    `create_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `update_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `remark` VARCHAR(500) NOT NULL DEFAULT '',
    `created_at` DATETIME NULL DEFAULT NULL,
    `updated_at` DATETIME NULL DEFAULT NULL,
    `deleted_at` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`dict_code`),
    KEY `dict_type` (`dict_type`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'dictionary entries';

DROP TABLE IF EXISTS `sys_web_set`;
CREATE TABLE `sys_web_set` (
    `web_id` BIGINT NOT NULL AUTO_INCREMENT,
    `web_content` TEXT NOT NULL DEFAULT (''),
    PRIMARY KEY (`web_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'site settings';

DROP TABLE IF EXISTS `sys_job`;
CREATE TABLE `sys_job` (
    `job_id` BIGINT NOT NULL AUTO_INCREMENT,
    `job_name` VARCHAR(255) NOT NULL DEFAULT '',
    `job_params` VARCHAR(500) NOT NULL DEFAULT '',
    `job_group` VARCHAR(255) NOT NULL DEFAULT '',
    `invoke_target` VARCHAR(500) NOT NULL DEFAULT '',
    `cron_expression` VARCHAR(255) NOT NULL DEFAULT '',
    `misfire_policy` BIGINT NOT NULL DEFAULT 0,
    `concurrent` BIGINT NOT NULL DEFAULT 0,
    `status` BIGINT NOT NULL DEFAULT 0,
    `create_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `update_by` BIGINT UNSIGNED NOT NULL DEFAULT 0,
    `remark` VARCHAR(500) NOT NULL DEFAULT '',
    `created_at` DATETIME NULL DEFAULT NULL,
    `updated_at` DATETIME NULL DEFAULT NULL,
    `deleted_at` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`job_id`, `job_name`, `job_group`),
    KEY `job_id` (`job_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'scheduled jobs';

DROP TABLE IF EXISTS `sys_login_log`;
CREATE TABLE `sys_login_log` (
    `info_id` BIGINT NOT NULL AUTO_INCREMENT,
    `login_name` VARCHAR(255) NOT NULL DEFAULT '',
    `ipaddr` VARCHAR(255) NOT NULL DEFAULT '',
    `login_location` VARCHAR(255) NOT NULL DEFAULT '',
    `browser` VARCHAR(255) NOT NULL DEFAULT '',
    `os` VARCHAR(255) NOT NULL DEFAULT '',
    `status` BIGINT NOT NULL DEFAULT 0,
    `msg` VARCHAR(255) NOT NULL DEFAULT '',
    `login_time` DATETIME NULL DEFAULT NULL,
    `module` VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (`info_id`),
    KEY `login_time` (`login_time`),
    KEY `login_name` (`login_name`),
    KEY `status` (`status`),
    KEY `ipaddr` (`ipaddr`),
    KEY `login_location` (`login_location`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'sign-in attempts';

DROP TABLE IF EXISTS `sys_oper_log`;
CREATE TABLE `sys_oper_log` (
    `oper_id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `title` VARCHAR(255) NOT NULL DEFAULT '',
    `business_type` BIGINT NOT NULL DEFAULT 0,
    `method` VARCHAR(255) NOT NULL DEFAULT '',
    `request_method` VARCHAR(255) NOT NULL DEFAULT '',
    `operator_type` BIGINT NOT NULL DEFAULT 0,
    `oper_name` VARCHAR(255) NOT NULL DEFAULT '',
    `dept_name` VARCHAR(255) NOT NULL DEFAULT '',
    `oper_url` VARCHAR(1000) NOT NULL DEFAULT '',
    `oper_ip` VARCHAR(255) NOT NULL DEFAULT '',
    `oper_location` VARCHAR(255) NOT NULL DEFAULT '',
    `oper_param` TEXT NOT NULL DEFAULT (''),
    `json_result` TEXT NOT NULL DEFAULT (''),
    `status` BIGINT NOT NULL DEFAULT 0,
    `error_msg` VARCHAR(2000) NOT NULL DEFAULT '',
    `oper_time` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`oper_id`),
    KEY `oper_time` (`oper_time`),
    KEY `oper_name` (`oper_name`),
    KEY `title` (`title`),
    KEY `request_method` (`request_method`),
    KEY `status` (`status`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'operation log';

-- Rows of the two logs per hour of their time column, kept with every write, delete and clear so that
-- a list's total is a sum over a few thousand rows instead of a count over millions. log_name is the
-- log's table name; the hour 1000-01-01 00:00:00 also holds the rows without a time. last_id is an id
-- no row of the hour exceeds (deletes leave it), so that the page of a time range long ago starts its
-- walk down the ids there instead of at the newest row.
DROP TABLE IF EXISTS `sys_log_count`;
CREATE TABLE `sys_log_count` (
    `log_name` VARCHAR(64) NOT NULL,
    `hour_start` DATETIME NOT NULL,
    `row_count` BIGINT NOT NULL DEFAULT 0,
    `last_id` BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (`log_name`, `hour_start`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'log rows per hour';

-- ---------------------------------------------------------------------------------------------
-- Code generator and its sample module
-- ---------------------------------------------------------------------------------------------

DROP TABLE IF EXISTS `tools_gen_table`;
CREATE TABLE `tools_gen_table` (
    `table_id` BIGINT NOT NULL AUTO_INCREMENT,
    `table_name` VARCHAR(255) NOT NULL DEFAULT '',
    `table_comment` VARCHAR(500) NOT NULL DEFAULT '',
    `class_name` VARCHAR(255) NOT NULL DEFAULT '',
    `tpl_category` VARCHAR(255) NOT NULL DEFAULT '',
    `package_name` VARCHAR(255) NOT NULL DEFAULT '',
    `module_name` VARCHAR(255) NOT NULL DEFAULT '',
    `business_name` VARCHAR(255) NOT NULL DEFAULT '',
    `function_name` VARCHAR(255) NOT NULL DEFAULT '',
    `function_author` VARCHAR(255) NOT NULL DEFAULT '',
    `options` VARCHAR(1000) NOT NULL DEFAULT '',
    `create_time` DATETIME NULL DEFAULT NULL,
    `update_time` DATETIME NULL DEFAULT NULL,
    `remark` VARCHAR(500) NOT NULL DEFAULT '',
    PRIMARY KEY (`table_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'imported tables of the code generator';

DROP TABLE IF EXISTS `tools_gen_table_column`;
CREATE TABLE `tools_gen_table_column` (
    `column_id` BIGINT NOT NULL AUTO_INCREMENT,
    `table_id` BIGINT NOT NULL DEFAULT 0,
    `column_name` VARCHAR(255) NOT NULL DEFAULT '',
    `column_comment` VARCHAR(500) NOT NULL DEFAULT '',
    `column_type` VARCHAR(255) NOT NULL DEFAULT '',
    `go_type` VARCHAR(500) NOT NULL DEFAULT '',
    `go_field` VARCHAR(255) NOT NULL DEFAULT '',
    `html_field` VARCHAR(255) NOT NULL DEFAULT '',
    `is_pk` CHAR(1) NOT NULL DEFAULT '0',
    `is_increment` CHAR(1) NOT NULL DEFAULT '0',
    `is_required` CHAR(1) NOT NULL DEFAULT '0',
    `is_insert` CHAR(1) NOT NULL DEFAULT '0',
    `is_edit` CHAR(1) NOT NULL DEFAULT '0',
    `is_list` CHAR(1) NOT NULL DEFAULT '0',
    `is_query` CHAR(1) NOT NULL DEFAULT '0',
    `query_type` VARCHAR(255) NOT NULL DEFAULT '',
    `html_type` VARCHAR(255) NOT NULL DEFAULT '',
    `dict_type` VARCHAR(255) NOT NULL DEFAULT '',
    `sort` BIGINT NOT NULL DEFAULT 0,
    `link_table_name` VARCHAR(255) NOT NULL DEFAULT '',
    `link_table_class` VARCHAR(255) NOT NULL DEFAULT '',
    `link_table_package` VARCHAR(255) NOT NULL DEFAULT '',
    `link_label_id` VARCHAR(255) NOT NULL DEFAULT '',
    `link_label_name` VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (`column_id`),
    KEY `table_id` (`table_id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'columns of imported tables';

DROP TABLE IF EXISTS `demo_gen_class`;
CREATE TABLE `demo_gen_class` (
    `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
    `class_name` VARCHAR(255) NOT NULL DEFAULT '',
    PRIMARY KEY (`id`)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_general_ci COMMENT = 'sample module categories';
