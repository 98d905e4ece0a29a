/*
 * Begins a transaction on construction, with done_ deciding whether the destructor still has to
 * roll it back.
 */
#include "store/tx.hpp"

#include "frame/log.hpp"

namespace velmo::store {

Tx::Tx() : Tx(db()) {}

Tx::Tx(Db& db) : handle_(db.acquire()), conn_(&handle_->conn()) { conn_->begin(); }

Tx::Tx(Conn& conn) : conn_(&conn) { conn_->begin(); }

Tx::~Tx() {
    if (done_) return;
    try {
        conn_->rollback();
    } catch (const std::exception& e) {
        VLOG_ERROR("transaction rollback failed: {}", e.what());
    }
}

void Tx::commit() {
    if (done_) throw std::logic_error("transaction already finished");
    conn_->commit();
    done_ = true;
}

void Tx::rollback() {
    if (done_) return;
    // Set before the call, so that a rollback that throws is not tried again by the destructor.
    done_ = true;
    conn_->rollback();
}

}  // namespace velmo::store
