// The parts the modules build: found by type, refused twice, destroyed in the reverse order of adding.

#include "wiring/parts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmo::wiring {
namespace {

/// Writes its name into `gone` when destroyed.
struct Traced {
    // Only a reference to the list is held, so the list must outlive the object; the tests
    // therefore declare `gone` before `parts`.
    Traced(std::vector<std::string>& gone, std::string name) : gone_(gone), name_(std::move(name)) {}
    ~Traced() { gone_.push_back(name_); }
    std::vector<std::string>& gone_;
    std::string name_;
};
// Parts are looked up by type, so each role needs a type of its own, even with the same content.
struct First : Traced {
    using Traced::Traced;
};
struct Second : Traced {
    using Traced::Traced;
};
struct Third : Traced {
    using Traced::Traced;
};
// Left without a definition on purpose: `find` has to compile for an incomplete type.
struct NeverAdded;

// Returns a text even when nothing is thrown, so a search for the expected words then fails. Only
// `std::logic_error` is caught.
std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "no failure";
}

TEST(Parts, FindsEachPartByItsTypeAndNamesAMissingOne) {
    frame::Config config;
    std::vector<std::string> gone;
    Parts parts(config);
    First& first = parts.make<First>(gone, "first");
    // The test keeps its own shared pointer, so it can compare addresses with what `get` returns.
    auto second = std::make_shared<Second>(gone, "second");
    parts.add(second);

    EXPECT_EQ(&parts.get<First>(), &first);
    EXPECT_EQ(&parts.get<Second>(), second.get());
    EXPECT_EQ(parts.find<Third>(), nullptr);
    EXPECT_EQ(parts.find<NeverAdded>(), nullptr) << "a type only declared can be asked for";
    EXPECT_NE(failureOf([&] { parts.get<Third>(); }).find("Third"), std::string::npos)
        << failureOf([&] { parts.get<Third>(); });
    EXPECT_EQ(&parts.config(), &config);
}

TEST(Parts, RefusesASecondPartOfOneTypeAndKeepsTheFirst) {
    frame::Config config;
    std::vector<std::string> gone;
    Parts parts(config);
    First& first = parts.make<First>(gone, "first");
    EXPECT_NE(failureOf([&] { parts.make<First>(gone, "again"); }).find("added twice"), std::string::npos);
    // The second `First` was already built when it was refused, so its destructor has run, while
    // the kept one has not yet written its name.
    EXPECT_EQ(gone, std::vector<std::string>{"again"}) << "the refused part is not kept";
    EXPECT_EQ(&parts.get<First>(), &first);
}

TEST(Parts, DestroysInTheReverseOrderOfAddingAndDropsOneAtOnce) {
    frame::Config config;
    std::vector<std::string> gone;
    {
        Parts parts(config);
        parts.make<First>(gone, "first");
        // Held as a plain `Traced`, it still takes its place in the order of destruction.
        parts.keep(std::make_unique<Traced>(gone, "kept"));
        parts.make<Second>(gone, "second");
        parts.make<Third>(gone, "third");

        parts.drop<Second>();
        EXPECT_EQ(gone, std::vector<std::string>{"second"});
        EXPECT_EQ(parts.find<Second>(), nullptr);
        parts.drop<Second>();  // nothing left to drop
        EXPECT_EQ(gone.size(), 1u);
    }
    // Added as first, kept, second, third. The drop removed second early, and the end of the block
    // then destroyed the rest from the back: third, kept, first.
    EXPECT_EQ(gone, (std::vector<std::string>{"second", "third", "kept", "first"}));
}

}  // namespace
}  // namespace velmo::wiring
