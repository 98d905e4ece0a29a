#pragma once
// Name conversions of the code generator: table and column names to the names of generated code.

#include <string>
#include <string_view>

namespace velmo::gen {

/// Upper camel case: sys_user gives SysUser, user2name gives User2Name, dept-id gives DeptId.
std::string caseCamel(std::string_view text);
/// Lower camel case: user_name gives userName, IP_addr gives iPAddr.
std::string caseCamelLower(std::string_view text);
/// Snake case of a module name: demoModule gives demo_module, DemoGen gives demo_gen, shop2go gives
/// shop_2_go.
std::string caseSnake(std::string_view text);
/// The text with its first character in capital form when it is an ASCII small letter.
std::string ucFirst(std::string_view text);

/// A C++ member name for a column's field name: every character that cannot stand in a name becomes
/// "_", a leading digit gets "f" before it, and a keyword of the language (or a name the generated
/// records use themselves, such as "page") gets "_" after it. "class" gives "class_", "dept-id" gives
/// "dept_id"; a plain name such as "deptId" stays as it is.
std::string memberName(std::string_view field);

}  // namespace velmo::gen
