/*
 * Gives blocking commands over a WebSocket whose reads and writes are asynchronous. The socket
 * only makes progress while a method here runs or polls the io_context, so the handlers run on the
 * calling thread and the shared state has no lock. One standing read fills an inbox, and its
 * messages are then sorted into the awaited answer or page events that update the dialog,
 * navigation and frame state. Those events need follow_page() first, since it enables them.
 */
#include "webdriver/devtools_channel.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <cctype>
#include <deque>

#include "core/logging.h"

namespace kestrano::webdriver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// What a page may send at once: a large page read.
constexpr std::size_t kMaxMessage = 64u << 20;

// call() takes a dialog as a normal result of such a command, not as an error.
bool is_input(std::string_view method) {
  return method.substr(0, 6) == "Input.";
}

}  // namespace

std::optional<std::pair<std::string, std::string>> loopback_address(std::string_view address) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = address.substr(0, colon), port = address.substr(colon + 1);
  if (host != "localhost" && host != "127.0.0.1") return std::nullopt;
  if (port.empty() || port.size() > 5) return std::nullopt;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return std::make_pair(std::string("127.0.0.1"), std::string(port));
}

struct DevToolsChannel::Impl {
  asio::io_context io;
  ws::stream<beast::tcp_stream> socket{io};
  beast::flat_buffer buffer;
  std::deque<std::string> inbox;
  bool closed = false;

  // Keeps one read waiting at all times; what arrives waits in the inbox.
  void read_next() {
    // Each completed read starts the next one; an error ends the chain and sets closed, which the
    // waiting loops test. The handler holds a bare pointer to this Impl, so it must have run
    // before the Impl is destroyed.
    socket.async_read(buffer, [this](beast::error_code ec, std::size_t) {
      if (ec) {
        closed = true;
        return;
      }
      inbox.push_back(beast::buffers_to_string(buffer.data()));
      // async_read appends to the buffer, so without this the next message would be glued to the
      // one just stored.
      buffer.consume(buffer.size());
      read_next();
    });
  }

  // Runs the socket until `done` holds or the deadline passes; false on time out.
  template <class Done>
  bool run_until(Done done, Clock::time_point deadline) {
    while (!done()) {
      // An io_context that ran out of work stays stopped, and run_one_until would then return at
      // once without running anything.
      if (io.stopped()) io.restart();
      if (Clock::now() >= deadline) return false;
      io.run_one_until(deadline);
    }
    return true;
  }

  // Drops the connection without a WebSocket closing handshake. Errors are ignored, so calling it
  // again on a closed socket does no harm.
  void shut() {
    closed = true;
    beast::error_code ignored;
    beast::get_lowest_layer(socket).socket().shutdown(asio::ip::tcp::socket::shutdown_both,
                                                      ignored);
    beast::get_lowest_layer(socket).socket().close(ignored);
    // The cancelled operations finish now, while what their handlers point at still lives.
    io.restart();
    io.poll();
  }
};

DevToolsChannel::DevToolsChannel(const std::string& ws_url, Timeouts timeouts)
    : impl_(std::make_unique<Impl>()), timeouts_(timeouts) {
  const std::string scheme = "ws://";
  if (ws_url.rfind(scheme, 0) != 0)
    throw DevToolsChannelError("not a DevTools socket address", false);
  const auto slash = ws_url.find('/', scheme.size());
  const auto where =
      loopback_address(std::string_view(ws_url).substr(scheme.size(), slash - scheme.size()));
  if (!where || slash == std::string::npos)
    throw DevToolsChannelError("the DevTools socket is not on this machine's loopback", false);
  const std::string path = ws_url.substr(slash);

  // One deadline covers both steps: with 3000 ms, a connect that takes 2000 leaves 1000 for the
  // handshake.
  const auto deadline = Clock::now() + timeouts_.connect;
  // Runs one step of the opening (connect, then handshake) to its end or the deadline.
  auto step = [&](const char* failed, auto start) {
    beast::error_code failure;
    bool done = false;
    start([&](beast::error_code ec) {
      failure = ec;
      done = true;
    });
    if (impl_->run_until([&] { return done; }, deadline) && !failure) return;
    // Makes the pending handler run now, while the locals it writes through references still
    // exist.
    impl_->shut();
    throw DevToolsChannelError(
        std::string(failed) + (failure ? failure.message() : std::string("timed out")), false);
  };
  auto& tcp = beast::get_lowest_layer(impl_->socket);
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(where->first),
                                         static_cast<unsigned short>(std::stoi(where->second)));
  step("could not open the DevTools socket: ",
       [&](auto handler) { tcp.async_connect(endpoint, handler); });
  // Commands are small and each waits for its answer, so they must not be held back to be merged
  // into larger packets.
  tcp.socket().set_option(asio::ip::tcp::no_delay(true));
  impl_->socket.read_message_max(kMaxMessage);
  step("the DevTools socket refused us: ", [&](auto handler) {
    impl_->socket.async_handshake(where->first + ":" + where->second, path, handler);
  });
  impl_->read_next();
}

DevToolsChannel::~DevToolsChannel() {
  // Finishes the standing read before impl_ is freed, because its handler points into it.
  impl_->shut();
}

bool DevToolsChannel::is_open() const {
  return !impl_->closed;
}

void DevToolsChannel::break_connection() {
  impl_->shut();
}

void DevToolsChannel::remember_frame(const json& frame) {
  // A frame with a parentId is embedded in another one and must not replace the main frame's ids.
  // Fields missing from the main frame keep their earlier values.
  if (!frame.is_object() || frame.contains("parentId")) return;
  main_frame_id_ = frame.value("id", main_frame_id_);
  main_loader_id_ = frame.value("loaderId", main_loader_id_);
}

void DevToolsChannel::read_inbox() {
  // Messages behind the awaited answer stay queued for the next drain() or wait. A set answer_
  // blocks the inbox, so call() has to reset it before and after use.
  while (!impl_->inbox.empty() && !answer_) {
    handle(impl_->inbox.front());
    impl_->inbox.pop_front();
  }
}

void DevToolsChannel::handle(const std::string& message) {
  json m = json::parse(message, nullptr, false);
  if (!m.is_object()) return;
  // Ids start at 1 and waiting_for_ is 0 between calls, so an answer that arrives outside a call
  // matches nothing.
  if (m.contains("id")) {
    // Answers to commands given up on (or only sent) are dropped here.
    if (m["id"].is_number_integer() && m["id"].get<long>() == waiting_for_) answer_ = std::move(m);
    return;
  }
  const std::string method = m.value("method", "");
  const json& params = m.contains("params") ? m["params"] : json();
  if (method == "Page.javascriptDialogOpening") {
    dialog_open_ = true;
    // A later closing event does not clear this flag, so a dialog that opens and closes within one
    // wait is still noticed by call().
    if (waiting_for_) dialog_opened_while_waiting_ = true;
  } else if (method == "Page.javascriptDialogClosed") {
    dialog_open_ = false;
  } else if (method == "Page.frameNavigated" && params.is_object()) {
    remember_frame(params.value("frame", json()));
  } else if (params.is_object() && params.value("frameId", "") == main_frame_id_) {
    // Told by the page itself as soon as a script asks to leave it, before any later answer.
    if (method == "Page.frameRequestedNavigation" || method == "Page.frameStartedLoading")
      navigating_ = true;
    else if (method == "Page.frameStoppedLoading" || method == "Page.navigatedWithinDocument")
      navigating_ = false;
  }
}

void DevToolsChannel::follow_page() {
  // Events are enabled before the tree is read, so a navigation between the two commands is still
  // reported.
  call("Page.enable");
  const json tree = call("Page.getFrameTree");
  if (tree.contains("frameTree") && tree["frameTree"].is_object())
    remember_frame(tree["frameTree"].value("frame", json()));
}

bool DevToolsChannel::settle(std::chrono::milliseconds bound) {
  drain();
  if (!navigating_) return true;
  // A closed socket also ends the wait, so a dead connection does not use up the whole bound.
  const bool done = impl_->run_until(
      [&] {
        read_inbox();
        return !navigating_ || impl_->closed;
      },
      Clock::now() + bound);
  if (!done) navigating_ = false;  // a navigation that never ends is not waited for twice
  return done;
}

void DevToolsChannel::drain() {
  if (impl_->closed) return;
  if (impl_->io.stopped()) impl_->io.restart();
  // Runs only handlers that are ready, so it never blocks.
  impl_->io.poll();
  read_inbox();
}

void DevToolsChannel::notify(std::string_view method, const json& params) {
  if (impl_->closed) return;
  // Takes an id from the same counter as call(), so its answer can never be mistaken for an
  // awaited one.
  const json request = {{"id", next_id_++}, {"method", method}, {"params", params}};
  // Shared with the handler because the write only refers to the text, which must live until the
  // write ends. Invalid UTF-8 is replaced, where dump() would otherwise throw.
  auto text = std::make_shared<std::string>(request.dump(-1, ' ', false,
                                                         json::error_handler_t::replace));
  // Writes are never interleaved: call() waits for its own write before returning.
  auto written = std::make_shared<bool>(false);
  impl_->socket.async_write(asio::buffer(*text), [text, written](beast::error_code, std::size_t) {
    *written = true;
  });
  if (!impl_->run_until([&] { return *written || impl_->closed; },
                        Clock::now() + timeouts_.connect))
    impl_->shut();
}

json DevToolsChannel::call(std::string_view method, const json& params) {
  if (impl_->closed) throw DevToolsChannelError("the DevTools socket is closed", false);
  // Events already received are handled while waiting_for_ is still 0, so a dialog opened before
  // this command does not count as opened by it.
  drain();
  const long id = next_id_++;
  const std::string text = json{{"id", id}, {"method", method}, {"params", params}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
  // Sending and waiting share this deadline.
  const auto deadline = Clock::now() + timeouts_.call;
  bool written = false;
  beast::error_code write_error;
  impl_->socket.async_write(asio::buffer(text), [&](beast::error_code ec, std::size_t) {
    write_error = ec;
    written = true;
  });
  if (!impl_->run_until([&] { return written; }, deadline) || write_error) {
    // The write handler refers to locals of this call, so it has to finish before the exception
    // leaves.
    impl_->shut();
    throw DevToolsChannelError("the DevTools socket failed while sending", false);
  }
  if (after_send_) after_send_(method, params);

  // An answer that came during the write is still in the inbox, since only read_inbox() looks at
  // it, so setting the id now misses nothing.
  waiting_for_ = id;
  answer_.reset();
  dialog_opened_while_waiting_ = false;
  const bool answered = impl_->run_until(
      [&] {
        read_inbox();
        return answer_ || dialog_opened_while_waiting_ || impl_->closed;
      },
      deadline);
  waiting_for_ = 0;
  // An answer wins over a dialog or a closed socket seen in the same wait.
  if (!answer_) {
    // The channel stays open here, and a late answer to this id is dropped by handle().
    if (dialog_opened_while_waiting_) {
      // The page stops in a native dialog until someone answers it.
      if (is_input(method)) return json::object();
      throw UnexpectedAlertOpenError("unexpected alert open",
                                     "a native dialog opened while the page ran a command");
    }
    const bool timed_out = !answered;
    // After a time-out or a lost socket the channel is given up; the error says sent, so the
    // command must not be repeated.
    impl_->shut();
    throw DevToolsChannelError(timed_out ? "no answer on the DevTools socket in time"
                                         : "the DevTools socket closed before the answer",
                               true);
  }
  json reply = std::move(*answer_);
  answer_.reset();
  if (reply.contains("error")) {
    const json& e = reply["error"];
    throw DevToolsCommandError("unknown error",
                               std::string(method) + ": " +
                                   (e.is_object() ? e.value("message", std::string("error"))
                                                  : std::string("error")));
  }
  return reply.contains("result") ? reply["result"] : json::object();
}

}  // namespace kestrano::webdriver
