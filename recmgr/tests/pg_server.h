// A PostgreSQL server of the test process's own: a fresh cluster in a
// temporary directory, reached only through a Unix socket there (no
// network), started at first use and stopped when the process ends. Run as
// root, as CI does, the server's programs run as the postgres user, since
// they refuse root.
#pragma once
#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace recmgr::testing {

class PgServer {
public:
    // The process's server, started on first use; nullptr when it cannot
    // be had, with the reason in *whyNot.
    static PgServer* Shared(std::string* whyNot = nullptr);

    // The engine setting that reaches it: a connection URI, no password.
    const std::string& Uri() const { return uri_; }
    const std::string& Directory() const { return dir_; }

    // Stops the server (connections are cut) and starts it again on the
    // same data. Both true on success.
    bool Stop();
    bool Start();
    // Stops it as a crash or a power cut of the server would: every
    // connection cut at once, then recovery at the next start.
    bool StopImmediately();

    // Runs SQL as the superuser; true when it succeeded.
    bool Sql(const std::string& sql);
    // The first value of the first row a query returns, "" when none.
    std::string Value(const std::string& sql);
    // A login role that must give its password (every other role is
    // trusted, as before); true once the server asks it for one.
    bool AddRoleWithPassword(const std::string& role, const std::string& password);
    // Waits until no connection of the program's engine is left. A client
    // killed in the middle of a statement leaves it to the server, which
    // finishes it before it sees the client gone. False after timeoutMs.
    bool WaitForClientsGone(int timeoutMs = 10000);

    ~PgServer();

private:
    PgServer() = default;
    bool Init(std::string* whyNot);
    int Run(const std::vector<std::string>& argv);
    void StartWatchdog();

    std::string dir_;
    std::string data_;
    std::string uri_;
    int owner_ = 0;
    bool asPostgres_ = false;
    bool running_ = false;
    int watchdog_ = -1;   // write end of the watchdog's pipe
};

// The engine kind for a test parameter: "postgresql" gives the test server's
// URI (empty when there is none), anything else is passed on.
std::string EngineKindFor(const std::string& param);


// ---- implementation ------------------------------------------------
namespace pgserver_detail {

inline constexpr const char* BinDir = "/usr/lib/postgresql/15/bin";

inline PgServer* g_server = nullptr;
inline bool g_tried = false;
inline std::string g_whyNot;

inline void StopAtExit() {
    delete g_server;
    g_server = nullptr;
}

}  // namespace pgserver_detail

inline PgServer* PgServer::Shared(std::string* whyNot) {
    using namespace pgserver_detail;
    if (!g_tried) {
        g_tried = true;
        auto* s = new PgServer();
        if (s->Init(&g_whyNot)) {
            g_server = s;
            std::atexit(StopAtExit);
        } else {
            delete s;
        }
    }
    if (!g_server && whyNot) *whyNot = g_whyNot;
    return g_server;
}

// Runs one of the server's programs, as the postgres user when we are root;
// its output goes to the directory's log. Returns the exit status.
inline int PgServer::Run(const std::vector<std::string>& argv) {
    std::vector<std::string> full;
    if (asPostgres_) full = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    full.push_back(std::string(pgserver_detail::BinDir) + "/" + argv[0]);
    full.insert(full.end(), argv.begin() + 1, argv.end());
    std::string log = dir_ + "/tools.log";
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        std::vector<char*> args;
        for (auto& a : full) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int ws = 0;
    if (waitpid(child, &ws, 0) != child) return -1;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

inline bool PgServer::Init(std::string* whyNot) {
    namespace fs = std::filesystem;
    if (!fs::exists(std::string(pgserver_detail::BinDir) + "/initdb") || !fs::exists(std::string(pgserver_detail::BinDir) + "/pg_ctl")) {
        *whyNot = std::string("PostgreSQL 15 server programs not installed in ") + pgserver_detail::BinDir +
                  " (Debian package postgresql-15)";
        return false;
    }
    owner_ = static_cast<int>(::getpid());
    char tmpl[] = "/tmp/rs-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        *whyNot = "no temporary directory";
        return false;
    }
    dir_ = tmpl;
    data_ = dir_ + "/data";
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || !fs::exists("/usr/sbin/runuser")) {
            *whyNot = "running as root, but there is no postgres user or runuser to run the server";
            return false;
        }
        asPostgres_ = true;
        if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            *whyNot = "cannot give the temporary directory to postgres";
            return false;
        }
    }
    ::chmod(dir_.c_str(), 0700);
    if (Run({"initdb", "-D", data_, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C", "--no-sync"}) != 0) {
        *whyNot = "initdb failed, see " + dir_ + "/tools.log";
        return false;
    }
    {
        std::ofstream conf(data_ + "/postgresql.conf", std::ios::app);
        conf << "\nlisten_addresses = ''\nunix_socket_directories = '" << dir_ << "'\nmax_connections = 40\n"
             << "shared_buffers = 16MB\n"
             // A test cluster's data need not survive the machine: without
             // fsync, recovery after a crash takes moments even on a busy
             // machine, well inside the engine's wait for it.
             << "fsync = off\nfull_page_writes = off\n";
        if (!conf) {
            *whyNot = "cannot write the server's settings";
            return false;
        }
    }
    uri_ = "postgresql:///postgres?host=" + dir_ + "&user=postgres";
    if (!Start()) {
        *whyNot = "the server did not start, see " + dir_ + "/server.log";
        return false;
    }
    StartWatchdog();
    return true;
}

// A test process that aborts never runs its exit handlers: a small child
// waits for it to end (its pipe closes) and then stops the server and
// removes the directory.
inline void PgServer::StartWatchdog() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_t child = fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (child == 0) {
        ::close(fds[1]);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        char b;
        while (::read(fds[0], &b, 1) > 0) {
        }
        if (std::filesystem::exists(data_)) Run({"pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        _exit(0);
    }
    ::close(fds[0]);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    watchdog_ = fds[1];
}

inline bool PgServer::Start() {
    running_ = Run({"pg_ctl", "-D", data_, "-l", dir_ + "/server.log", "-w", "-t", "60", "start"}) == 0;
    return running_;
}

inline bool PgServer::Stop() {
    bool ok = Run({"pg_ctl", "-D", data_, "-m", "fast", "-w", "-t", "60", "stop"}) == 0;
    if (ok) running_ = false;
    return ok;
}

inline bool PgServer::StopImmediately() {
    bool ok = Run({"pg_ctl", "-D", data_, "-m", "immediate", "-w", "-t", "60", "stop"}) == 0;
    if (ok) running_ = false;
    return ok;
}

inline bool PgServer::Sql(const std::string& sql) {
    PGconn* c = PQconnectdb(uri_.c_str());
    bool ok = false;
    if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c, sql.c_str());
        ExecStatusType s = PQresultStatus(r);
        ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
        PQclear(r);
    }
    PQfinish(c);
    return ok;
}

inline std::string PgServer::Value(const std::string& sql) {
    PGconn* c = PQconnectdb(uri_.c_str());
    std::string v;
    if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) v = PQgetvalue(r, 0, 0);
        PQclear(r);
    }
    PQfinish(c);
    return v;
}

inline bool PgServer::AddRoleWithPassword(const std::string& role, const std::string& password) {
    if (!Sql("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'")) return false;
    std::string hba = data_ + "/pg_hba.conf";
    std::string rest;
    {
        std::ifstream in(hba);
        rest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    {
        std::ofstream out(hba, std::ios::trunc);
        out << "local all " << role << " scram-sha-256\n" << rest;   // the first line that matches wins
        if (!out) return false;
    }
    if (Run({"pg_ctl", "-D", data_, "reload"}) != 0) return false;
    // The server reads its settings again a moment after the signal.
    std::string probe = uri_.substr(0, uri_.find("&user=")) + "&user=" + role + "&password=wrong";
    for (int waited = 0; waited < 5000; waited += 20) {
        PGconn* c = PQconnectdb(probe.c_str());
        bool asked = PQstatus(c) != CONNECTION_OK;
        PQfinish(c);
        if (asked) return true;
        ::usleep(20000);
    }
    return false;
}

inline bool PgServer::WaitForClientsGone(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 5) {
        PGconn* c = PQconnectdb(uri_.c_str());
        bool gone = false;
        if (PQstatus(c) == CONNECTION_OK) {
            PGresult* r = PQexec(c, "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'rentsched'");
            gone = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "0";
            PQclear(r);
        }
        PQfinish(c);
        if (gone) return true;
        ::usleep(5000);
    }
    return false;
}

inline PgServer::~PgServer() {
    // Forked children leave the server to the process that started it.
    if (static_cast<int>(::getpid()) != owner_) return;
    if (running_) Run({"pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    if (watchdog_ >= 0) ::close(watchdog_);
}

inline std::string EngineKindFor(const std::string& param) {
    if (param != "postgresql") return param;
    PgServer* s = PgServer::Shared();
    return s ? s->Uri() : std::string();
}

}  // namespace recmgr::testing
