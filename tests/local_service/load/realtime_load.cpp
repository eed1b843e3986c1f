// A bounded load run against kavelo-local-service on loopback: N clients on one board, each committing twice a
// second for S seconds, plus one client that stops reading. Prints the delivery latency, the service's
// resident memory and what went missing; exits 1 when a commit was lost, not delivered to every client, the
// stalled client was not closed or the memory bound was passed (the latency is printed, a target rather than
// a gate on a shared machine, unless --latency-gate is given).
//
// The service keeps its state in a fresh folder (removed afterwards), so every commit goes through its
// database. With --upload-mib, one upload of that size goes to the board a third of the way in; the latency
// of the commits sent while it was in flight is printed beside the rest.
//
// realtime_load --service EXE --seed FILE [--clients 200] [--seconds 30] [--upload-mib 0] [--client-threads 4]
//               [--latency-gate]
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct LoadSettings {
  std::string service;
  std::string seed;
  int clients = 200;
  int seconds = 30;
  int upload_mib = 0;
  int client_threads = 4;
  // The bound on the service's resident memory at the end; an instrumented build's shadow memory and
  // freed-block quarantine count in its resident set, so such a build passes a larger one.
  int memory_limit_mib = 300;
  bool latency_gate = false;
  std::string state_dir;  // made by the run
};

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

struct Service {
  pid_t pid = -1;
  std::uint16_t port = 0;
};

Service launch_service(const LoadSettings& settings) {
  int output[2];
  if (pipe(output) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    // A queue of about one second of the board's commits and a small send buffer: the stalled client is found
    // out within a short run, while a reader that is a moment behind is not.
    const std::string queue_bytes = std::to_string(std::max(65536, settings.clients * 2 * 700));
    execl(settings.service.c_str(), settings.service.c_str(), "--port", "0", "--seed", settings.seed.c_str(),
          "--state", settings.state_dir.c_str(), "--session-queue-bytes", queue_bytes.c_str(), "--session-send-buffer",
          "32768", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  std::string line;
  char character = 0;
  while (read(output[0], &character, 1) == 1 && character != '\n') line.push_back(character);
  close(output[0]);
  const std::string prefix = "listening on http://127.0.0.1:";
  Service service{pid, 0};
  if (line.starts_with(prefix)) service.port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
  return service;
}

std::size_t resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  }
  return 0;
}

// User and system CPU seconds of a process so far.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);
    if (index == 15) break;
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One blocking HTTP/1.1 exchange on a fresh connection.
http::response<http::string_body> exchange(std::uint16_t port, http::verb verb, const std::string& target,
                                           const std::string& token, std::string body = {},
                                           const std::string& content_type = "application/json") {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  http::request<http::string_body> request{verb, target, 11};
  request.set(http::field::host, "127.0.0.1");
  if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
  if (!body.empty()) request.set(http::field::content_type, content_type);
  request.body() = std::move(body);
  request.keep_alive(false);
  request.prepare_payload();
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(256 * 1024 * 1024);
  beast::error_code error;
  http::read(socket, buffer, parser, error);
  return parser.release();
}

// The numeric value after `"name":` in a frame, without parsing the whole of it.
std::int64_t number_after(std::string_view text, std::string_view name) {
  const auto at = text.find(name);
  if (at == std::string_view::npos) return -1;
  std::size_t position = at + name.size();
  while (position < text.size() && (text[position] == '"' || text[position] == ':' || text[position] == ' ')) ++position;
  std::int64_t value = 0;
  bool any = false;
  while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
    value = value * 10 + (text[position++] - '0');
    any = true;
  }
  return any ? value : -1;
}

struct LoadClient : std::enable_shared_from_this<LoadClient> {
  LoadClient(asio::io_context& io, int index, bool stalls) : ws(io), timer(io), index(index), stalls(stalls) {}

  websocket::stream<beast::tcp_stream> ws;
  asio::steady_timer timer;
  beast::flat_buffer buffer;
  std::deque<std::string> outgoing;
  bool writing = false;
  int index;
  bool stalls;
  bool open = false;
  // Read by the main thread while the client's own thread runs it.
  std::atomic<bool> closed_by_service = false;
  std::atomic<int> sent = 0;
  std::atomic<std::int64_t> received = 0;
  struct Delivery {
    std::int64_t sent_us;
    std::int64_t latency_us;
  };
  std::vector<Delivery> deliveries;  // of commits by other clients

  // The stalled client reads only once the load is over: by then the service must have closed it, so it
  // finds the end of the session after what its socket still held.
  void start_reading() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) {
        self->open = false;
        self->closed_by_service = true;
        return;
      }
      const std::string_view text(static_cast<const char*>(self->buffer.cdata().data()), self->buffer.size());
      if (text.find("\"type\":\"commit\"") != std::string_view::npos) {
        ++self->received;
        const auto author = number_after(text, "\"author\"");
        const auto sent_us = number_after(text, "\"sent_us\"");
        if (author >= 0 && author != self->index && sent_us > 0) {
          self->deliveries.push_back({sent_us, now_us() - sent_us});
        }
      }
      self->buffer.consume(self->buffer.size());
      self->start_reading();
    });
  }

  void send(std::string text) {
    outgoing.push_back(std::move(text));
    if (!writing) write_next();
  }

  void write_next() {
    if (outgoing.empty() || !open) {
      writing = false;
      return;
    }
    writing = true;
    ws.text(true);
    ws.async_write(asio::buffer(outgoing.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
      self->outgoing.pop_front();
      if (error) {
        self->open = false;
        self->writing = false;
        return;
      }
      self->write_next();
    });
  }

  void commit_every(std::chrono::milliseconds period, Clock::time_point until) {
    timer.expires_after(period);
    timer.async_wait([self = shared_from_this(), period, until](beast::error_code error) {
      if (error || !self->open || Clock::now() >= until) return;
      const std::string id = "c" + std::to_string(self->index) + ":" + std::to_string(self->sent++);
      self->send(json{{"type", "commit"},
                      {"event_type", "world_commit"},
                      {"client_event_id", id},
                      {"payload", {{"author", self->index}, {"sent_us", now_us()}, {"pad", std::string(512, 'x')}}}}
                     .dump());
      self->commit_every(period, until);
    });
  }
};

std::int64_t percentile(std::vector<std::int64_t>& values, double share) {
  if (values.empty()) return 0;
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

std::expected<LoadSettings, std::string> parse_load_arguments(int argc, char** argv) {
  LoadSettings settings;
  for (int index = 1; index < argc; ++index) {
    const std::string name = argv[index];
    if (name == "--latency-gate") {
      settings.latency_gate = true;
      continue;
    }
    if (index + 1 >= argc) return std::unexpected("missing value after " + name);
    const std::string value = argv[++index];
    if (name == "--service") {
      settings.service = value;
    } else if (name == "--seed") {
      settings.seed = value;
    } else if (name == "--clients") {
      settings.clients = std::atoi(value.c_str());
    } else if (name == "--seconds") {
      settings.seconds = std::atoi(value.c_str());
    } else if (name == "--upload-mib") {
      settings.upload_mib = std::atoi(value.c_str());
    } else if (name == "--client-threads") {
      settings.client_threads = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--memory-limit-mib") {
      settings.memory_limit_mib = std::max(1, std::atoi(value.c_str()));
    } else {
      return std::unexpected("unknown option " + name);
    }
  }
  if (settings.service.empty() || settings.seed.empty() || settings.clients < 2 || settings.seconds < 1) {
    return std::unexpected("--service and --seed are needed; at least 2 clients and 1 second");
  }
  return settings;
}


// The figures of one set of deliveries.
struct LatencyFigures {
  std::int64_t p50 = 0;
  std::int64_t p99 = 0;
  std::int64_t max = 0;
  std::size_t count = 0;
};

LatencyFigures figures_of(std::vector<std::int64_t> latencies) {
  LatencyFigures figures;
  figures.count = latencies.size();
  if (latencies.empty()) return figures;
  figures.max = *std::ranges::max_element(latencies);
  figures.p50 = percentile(latencies, 0.50);
  figures.p99 = percentile(latencies, 0.99);
  return figures;
}

void print_figures(const char* what, const LatencyFigures& figures) {
  std::printf("%s: p50 %.1f ms, p99 %.1f ms, max %.1f ms over %zu deliveries\n", what, figures.p50 / 1000.0,
              figures.p99 / 1000.0, figures.max / 1000.0, figures.count);
}

std::optional<std::string> make_state_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kavelo-load-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  auto settings = parse_load_arguments(argc, argv);
  if (!settings) {
    std::cerr << "realtime_load: " << settings.error() << "\n";
    return 2;
  }
  const auto state_dir = make_state_dir();
  if (!state_dir) {
    std::cerr << "realtime_load: cannot make a state folder\n";
    return 1;
  }
  settings->state_dir = (std::filesystem::path(*state_dir) / "state").string();
  const Service service = launch_service(*settings);
  auto finish = [&](int code) {
    if (service.pid > 0) {
      kill(service.pid, SIGTERM);
      waitpid(service.pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(*state_dir, ignored);
    return code;
  };
  if (service.port == 0) {
    std::cerr << "realtime_load: the service did not start\n";
    return finish(1);
  }
  int failures = 0;
  auto fail = [&failures](const std::string& what) {
    std::cout << "FAIL: " << what << "\n";
    ++failures;
  };

  const auto login = exchange(service.port, http::verb::post, "/api/v1/login", "",
                              R"({"email":"demo@kavelo.local","password":"demo"})");
  const auto token = json::parse(login.body(), nullptr, false).value("access_token", std::string());

  // The clients are spread over a few threads of their own, so that the readers keep up with the fan-out
  // and the latency measured is the service's rather than this program's.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int index = 0; index < settings->client_threads; ++index) contexts.push_back(std::make_unique<asio::io_context>());
  std::vector<std::shared_ptr<LoadClient>> clients;
  for (int index = 0; index <= settings->clients; ++index) {
    const bool stalls = index == settings->clients;  // the one extra client stops reading
    auto& io = *contexts[static_cast<std::size_t>(index) % contexts.size()];
    auto client = std::make_shared<LoadClient>(io, index, stalls);
    auto& socket = beast::get_lowest_layer(client->ws).socket();
    socket.open(tcp::v4());
    if (stalls) {
      const int small = 4096;
      setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), service.port));
    client->ws.set_option(websocket::stream_base::decorator(
        [token](websocket::request_type& request) { request.set(http::field::authorization, "Bearer " + token); }));
    beast::error_code error;
    client->ws.handshake("127.0.0.1", "/api/v1/boards/demo-welcome/ws?session_id=load-" + std::to_string(index) +
                                          "&display_name=Load", error);
    if (error) {
      fail("client " + std::to_string(index) + " could not join: " + error.message());
      break;
    }
    client->open = true;
    clients.push_back(client);
  }
  if (failures > 0) {
    kill(service.pid, SIGKILL);
    return finish(1);
  }
  const double service_cpu_before = cpu_seconds(service.pid);
  const double own_cpu_before = cpu_seconds(getpid());
  const auto until = Clock::now() + std::chrono::seconds(settings->seconds);
  for (auto& client : clients) {
    if (client->stalls) continue;
    client->start_reading();
    // Spread over the period, so that the commits do not all arrive at once.
    client->timer.expires_after(std::chrono::milliseconds(500 * client->index / settings->clients));
    client->timer.async_wait([client, until](beast::error_code error) {
      if (!error) client->commit_every(std::chrono::milliseconds(500), until);
    });
  }
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running;
  std::vector<std::thread> client_threads;
  for (auto& io : contexts) {
    keep_running.push_back(asio::make_work_guard(*io));
    client_threads.emplace_back([&io] { io->run(); });
  }

  std::thread upload;
  std::atomic<std::int64_t> upload_began_us{0};
  std::atomic<std::int64_t> upload_ended_us{0};
  if (settings->upload_mib > 0) {
    upload = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::seconds(settings->seconds) / 3);
      const std::string boundary = "loadboundary";
      std::string body = "--" + boundary +
                         "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
                         "Content-Type: application/octet-stream\r\n\r\n" +
                         std::string(static_cast<std::size_t>(settings->upload_mib) * 1024 * 1024, 'u') + "\r\n--" +
                         boundary + "--\r\n";
      upload_began_us = now_us();
      const auto answer = exchange(service.port, http::verb::post, "/api/v1/boards/demo-welcome/files", token,
                                   std::move(body), "multipart/form-data; boundary=" + boundary);
      upload_ended_us = now_us();
      if (answer.result_int() != 200) std::cout << "upload answered " << answer.result_int() << "\n";
    });
  }

  // The load, then until every commit has reached every reading client (bounded).
  const auto drain_until = until + std::chrono::seconds(20);
  std::int64_t total_sent = 0;
  bool stalled_reading = false;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Clock::now() < until) continue;
    if (!stalled_reading) {
      asio::post(clients.back()->ws.get_executor(), [stalled = clients.back()] { stalled->start_reading(); });
      stalled_reading = true;
    }
    total_sent = 0;
    for (const auto& client : clients) total_sent += client->sent;
    bool all = true;
    for (const auto& client : clients) {
      if (!client->stalls && client->received < total_sent) all = false;
    }
    const bool stalled_closed = clients.back()->closed_by_service;
    if ((all && stalled_closed) || Clock::now() > drain_until) break;
  }
  if (upload.joinable()) upload.join();
  const std::size_t rss_kib = resident_kib(service.pid);
  const double service_cpu = cpu_seconds(service.pid) - service_cpu_before;
  const double own_cpu = cpu_seconds(getpid()) - own_cpu_before;
  for (auto& io : contexts) io->stop();
  for (auto& thread : client_threads) thread.join();

  std::vector<std::int64_t> latencies;
  std::vector<std::int64_t> during_upload;
  std::int64_t short_clients = 0;
  for (const auto& client : clients) {
    if (client->stalls) continue;
    for (const auto& delivery : client->deliveries) {
      latencies.push_back(delivery.latency_us);
      if (upload_began_us > 0 && delivery.sent_us >= upload_began_us && delivery.sent_us <= upload_ended_us) {
        during_upload.push_back(delivery.latency_us);
      }
    }
    if (client->received < total_sent) ++short_clients;
  }
  const auto all_figures = figures_of(std::move(latencies));

  // Every commit stored: the events after the starting seq, paged.
  std::set<std::string> stored;
  std::int64_t since = 0;
  for (;;) {
    const auto page = json::parse(exchange(service.port, http::verb::get,
                                           "/api/v1/boards/demo-welcome/events?since=" + std::to_string(since) +
                                               "&limit=2000",
                                           token)
                                      .body(),
                                  nullptr, false);
    if (!page.is_array() || page.empty()) break;
    for (const auto& event : page) {
      const auto id = event.value("client_event_id", json()).is_string() ? event["client_event_id"].get<std::string>() : "";
      if (id.starts_with("c") && id.find(':') != std::string::npos) stored.insert(id);
      since = std::max(since, event.value("seq", since));
    }
  }

  std::printf("clients %d (+1 stalled), %d s, commits sent %lld, stored %zu\n", settings->clients, settings->seconds,
              static_cast<long long>(total_sent), stored.size());
  print_figures("delivery latency", all_figures);
  std::printf("service resident memory at the end: %.1f MiB\n", rss_kib / 1024.0);
  std::printf("CPU time during the load: service %.1f s, clients %.1f s\n", service_cpu, own_cpu);
  if (upload_began_us > 0) {
    std::printf("upload of %d MiB took %.0f ms\n", settings->upload_mib,
                (upload_ended_us - upload_began_us) / 1000.0);
    print_figures("delivery latency of commits sent during the upload", figures_of(std::move(during_upload)));
  }
  std::printf("stalled client closed by the service: %s\n", clients.back()->closed_by_service ? "yes" : "no");

  if (static_cast<std::int64_t>(stored.size()) != total_sent) fail("commits missing from the board's events");
  if (short_clients > 0) fail(std::to_string(short_clients) + " clients missed commits");
  if (!clients.back()->closed_by_service) fail("the stalled client was not closed");
  if (rss_kib > static_cast<std::size_t>(settings->memory_limit_mib) * 1024) {
    fail("resident memory above " + std::to_string(settings->memory_limit_mib) + " MiB");
  }
  if (settings->latency_gate && all_figures.p99 > 250'000) fail("delivery p99 above 250 ms");
  return finish(failures == 0 ? 0 : 1);
}
