// The task registry: the built-in tasks in their order, their output lines, and job parameters.

#include "jobs/task_registry.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velmo::jobs {
namespace {

TEST(TaskRegistryTest, BuiltinTasksWriteWholeLines) {
    TaskRegistry registry;
    std::ostringstream out;
    int checks = 0;
    registerBuiltinTasks(
        registry, [&] { ++checks; }, out);
    // The names come in the order of registration, not sorted: "checkUserOnline" would otherwise
    // be first.
    EXPECT_EQ(registry.names(), (std::vector<std::string>{"test1", "test2", "checkUserOnline"}));

    registry.getByName("test1")->run();
    // The parameters are stored with the task, so they must be set before the run that is to print
    // them.
    ASSERT_TRUE(registry.editParams("test2", splitJobParams("a|b")));
    registry.getByName("test2")->run();
    registry.getByName("checkUserOnline")->run();
    // Each parameter is followed by two blanks, the last one included, before the line ends.
    // "checkUserOnline" writes nothing and only calls the check.
    EXPECT_EQ(out.str(), "无参测试\n参数:a;  参数:b;  \n");
    EXPECT_EQ(checks, 1);
}

TEST(TaskRegistryTest, NamesMatchExactly) {
    TaskRegistry registry;
    registry.add("test1", [] {});
    EXPECT_TRUE(registry.getByName("test1"));
    EXPECT_FALSE(registry.getByName("Test1"));
    EXPECT_FALSE(registry.editParams("TEST1", {"x"}));
    EXPECT_TRUE(registry.params("test1").empty());
}

TEST(TaskRegistryTest, SplitsParametersAtEveryBar) {
    const struct {
        const char* text;
        std::vector<std::string> params;
    } cases[] = {
        {"", {""}},          {"a", {"a"}},
        {"a|b", {"a", "b"}}, {"a||b", {"a", "", "b"}},
        {"|", {"", ""}},     {" a | b", {" a ", " b"}},
    };
    // A text with n bars gives n + 1 pieces, so the empty text gives one empty piece and not an
    // empty list. Blanks around a bar are kept.
    for (const auto& c : cases) EXPECT_EQ(splitJobParams(c.text), c.params) << c.text;
}

}  // namespace
}  // namespace velmo::jobs
