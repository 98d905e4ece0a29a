#pragma once
// The access object of demo_gen_class.

#include "gen/demo_gen_class.hpp"
#include "store/table_dao.hpp"

namespace velmo::frame {
struct Context;
}

namespace velmo::gen {

/// Access object of demo_gen_class: its description, column names and queries.
class DemoGenClassDao : public store::TableDao<DemoGenClassDao, DemoGenClass, DemoGenClassColumns> {
  public:
    DemoGenClassDao()
        : TableDao(store::tableMeta<DemoGenClass>("demo_gen_class", {kDemoGenClassColumns.id},
                                                  kDemoGenClassColumns.id)) {}

    /// A fresh query for one request; the request context carries nothing the store needs, so
    /// the query is the same as query(). Generated modules open every operation through it.
    store::Query ctx(const frame::Context& /*context*/) const { return query(); }
};

/// The shared access object of demo_gen_class; thread-safe, created on first use.
inline const DemoGenClassDao& demoGenClassDao() {
    static const DemoGenClassDao dao;
    return dao;
}

}  // namespace velmo::gen
