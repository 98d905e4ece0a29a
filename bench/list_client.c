/* The yardstick of the login-log list target: a plain MariaDB Connector/C client that runs the same two
 * statements the server sends for one page (the count, then the page of 10 rows through a prepared
 * statement with the limit bound), on N threads with one connection each, for a fixed time, and prints
 * the pages read per second. Each thread prepares its statements once, as the server's connections keep
 * theirs prepared.
 *
 *   list_client SOCKET DATABASE THREADS SECONDS
 *
 * Prints "pages/s: <rate>" and exits 0, or a message and exits 1.
 */
#include <mysql.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char* kCount = "SELECT COUNT(*) FROM `sys_login_log`";
static const char* kPage = "SELECT * FROM `sys_login_log` ORDER BY `info_id` DESC LIMIT ?";

static const char* socket_path;
static const char* database;
static atomic_long pages;
static atomic_int failed;
static atomic_int stop;

static MYSQL_STMT* prepare(MYSQL* db, const char* sql) {
    MYSQL_STMT* st = mysql_stmt_init(db);
    if (st == NULL || mysql_stmt_prepare(st, sql, (unsigned long)strlen(sql)) != 0) {
        fprintf(stderr, "prepare failed: %s\n", st ? mysql_stmt_error(st) : mysql_error(db));
        return NULL;
    }
    return st;
}

/* Executes and reads every row (stored client-side, as the server reads its results). */
static int run(MYSQL_STMT* st) {
    if (mysql_stmt_execute(st) != 0 || mysql_stmt_store_result(st) != 0) {
        fprintf(stderr, "statement failed: %s\n", mysql_stmt_error(st));
        return -1;
    }
    while (mysql_stmt_fetch(st) == 0) {
    }
    mysql_stmt_free_result(st);
    return 0;
}

static void* worker(void* arg) {
    (void)arg;
    MYSQL* db = mysql_init(NULL);
    if (mysql_real_connect(db, NULL, "root", NULL, database, 0, socket_path, 0) == NULL) {
        fprintf(stderr, "connect failed: %s\n", mysql_error(db));
        atomic_store(&failed, 1);
        return NULL;
    }
    MYSQL_STMT* count = prepare(db, kCount);
    MYSQL_STMT* page = prepare(db, kPage);
    if (count == NULL || page == NULL) {
        atomic_store(&failed, 1);
        return NULL;
    }
    long long limit = 10;
    MYSQL_BIND bind;
    memset(&bind, 0, sizeof bind);
    bind.buffer_type = MYSQL_TYPE_LONGLONG;
    bind.buffer = &limit;
    mysql_stmt_bind_param(page, &bind);
    while (!atomic_load(&stop)) {
        if (run(count) != 0 || run(page) != 0) {
            atomic_store(&failed, 1);
            break;
        }
        atomic_fetch_add(&pages, 1);
    }
    mysql_stmt_close(count);
    mysql_stmt_close(page);
    mysql_close(db);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: list_client SOCKET DATABASE THREADS SECONDS\n");
        return 1;
    }
    socket_path = argv[1];
    database = argv[2];
    int threads = atoi(argv[3]);
    int seconds = atoi(argv[4]);
    if (threads < 1 || seconds < 1) return 1;
    mysql_library_init(0, NULL, NULL);
    pthread_t* ids = calloc((size_t)threads, sizeof *ids);
    for (int i = 0; i < threads; ++i) pthread_create(&ids[i], NULL, worker, NULL);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    struct timespec wait = {seconds, 0};
    nanosleep(&wait, NULL);
    long done = atomic_load(&pages);
    clock_gettime(CLOCK_MONOTONIC, &end);
    atomic_store(&stop, 1);
    for (int i = 0; i < threads; ++i) pthread_join(ids[i], NULL);
    free(ids);
    mysql_library_end();
    if (atomic_load(&failed)) return 1;
    double elapsed = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    printf("pages/s: %.0f\n", (double)done / elapsed);
    return 0;
}
