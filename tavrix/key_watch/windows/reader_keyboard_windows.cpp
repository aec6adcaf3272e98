/*
 * Hears a reader's keyboard on Windows and hands its keystrokes on as timed key events.
 * OpenReaderKeyboard lists the system's keyboards, picks the reader's paths and handles, and
 * starts a node whose own thread owns a hidden window. That thread turns input records into events
 * and queues them, and the consumer takes them with WaitReadable and Next. The queue, the gone
 * flag and the error text are shared under one mutex. Grab reports a failed start, and Release
 * ends the thread.
 */
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "key_watch/input_node.h"
#include "key_watch/layout_typing.h"
#include "key_watch/raw_input.h"
#include "key_watch/reader_keyboard.h"
#include "raw_input_node.h"
#include "reader_link/system_error_text.h"
#include "reader_link/usb_location.h"

namespace key_watch {
namespace {

constexpr USHORT kGenericDesktopPage = 0x01;
constexpr USHORT kKeyboardUsage = 0x06;

// Converts UTF-16 to UTF-8 in two calls: the first measures, the second fills. A single é measures
// 2 bytes. Empty text returns early because the API treats a length of 0 as an error.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
  }
  return narrow;
}

// The interface path of a raw input device; empty when the system gives none.
std::string DeviceName(HANDLE device) {
  UINT length = 0;
  // With no buffer the call returns 0 and puts the name's length, in characters, into length; more
  // than 4096 counts as no name.
  if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, nullptr, &length) != 0 || length == 0 ||
      length > 4096) {
    return {};
  }
  std::wstring name(length, L'\0');
  const UINT copied = GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, name.data(), &length);
  if (copied == static_cast<UINT>(-1) || copied > name.size()) return {};
  name.resize(copied);
  while (!name.empty() && name.back() == L'\0') name.pop_back();
  return Narrow(name);
}

struct SystemKeyboard {
  HANDLE handle;
  KeyboardDevice device;
};

// Every keyboard the system has, with its path and its USB device's location.
std::vector<SystemKeyboard> SystemKeyboards() {
  std::vector<SystemKeyboard> keyboards;
  UINT count = 0;
  if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0 || count == 0) {
    return keyboards;
  }
  // A device plugged in between the two calls makes the list longer: room for a few more.
  std::vector<RAWINPUTDEVICELIST> list(count + 8);
  // On input count is the capacity, not the number found: with 3 devices reported first, 11 slots
  // are offered.
  count = static_cast<UINT>(list.size());
  const UINT listed = GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST));
  if (listed == static_cast<UINT>(-1)) return keyboards;
  for (UINT i = 0; i < listed && i < list.size(); ++i) {
    if (list[i].dwType != RIM_TYPEKEYBOARD) continue;
    SystemKeyboard keyboard{list[i].hDevice, {DeviceName(list[i].hDevice), {}}};
    if (keyboard.device.path.empty()) continue;
    keyboard.device.location = reader_link::UsbLocationOfInterface(keyboard.device.path);
    keyboards.push_back(std::move(keyboard));
  }
  return keyboards;
}

// The reader's keyboard heard through Raw Input: a message-only window on a thread of its own
// takes every keyboard's records, even while another window has the focus, and keeps the
// reader's as key events. Windows gives no way to hold the keys back from the focused window
// short of a keyboard hook, and none is installed: "held" means only being heard.
class RawInputNode final : public InputNode {
 public:
  RawInputNode(std::vector<std::string> readerPaths, std::vector<HANDLE> readerHandles)
      : feed_(std::move(readerPaths)), readerHandles_(std::move(readerHandles)) {
    std::promise<void> ready;
    auto started = ready.get_future();
    // Started in the body, once every member exists: thread_ is declared before the mutex and the
    // queue, so the initializer list would let Listen run ahead of them. The wait below keeps
    // ready alive until the thread has signalled.
    thread_ = std::thread([this, &ready] { Listen(ready); });
    started.wait();
  }
  ~RawInputNode() override { Release(); }
  RawInputNode(const RawInputNode&) = delete;
  RawInputNode& operator=(const RawInputNode&) = delete;

  bool Listening() const { return window_ != nullptr; }

  reader_link::Outcome Grab() override {
    if (Listening()) return reader_link::Outcome::Success({});
    std::lock_guard lock(mutex_);
    return CannotHold(error_);
  }

  // Posts the close instead of destroying the window here, because only the thread that created a
  // window may destroy it.
  void Release() override {
    // A second call, such as the destructor's after an explicit Release, finds the thread already
    // joined and does nothing. The listening thread must not call this, since it would join
    // itself.
    if (!thread_.joinable()) return;
    // Should the window take no message, its thread still ends: the registration goes with it.
    if (window_ != nullptr && !PostMessageW(window_, WM_CLOSE, 0, 0)) {
      PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    }
    thread_.join();
  }

  bool WaitReadable(int ms) override {
    std::unique_lock lock(mutex_);
    // The condition is checked before sleeping, so an event queued earlier returns at once. A
    // departed device counts as readable too, so that the caller goes on to Next and learns of it.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return !events_.empty() || gone_; });
  }

  NodeNext Next(KeyEvent& event) override {
    std::lock_guard lock(mutex_);
    // Queued events go out before the loss is reported. With two events queued and the device
    // gone, the first two calls give kEvent and the third gives Gone.
    if (!events_.empty()) {
      event = events_.front();
      events_.pop_front();
      return NodeNext::Found(NodeRead::kEvent);
    }
    return gone_ ? NodeNext::Gone(error_) : NodeNext::Found(NodeRead::kNone);
  }

 private:
  static constexpr const wchar_t* kClassName = L"TavrixReaderKeys";

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      // CreateWindowExW passed the node as its last argument; storing it in the window lets later
      // messages find it. Messages that come before this see a null node and get default handling.
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* node = reinterpret_cast<RawInputNode*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (node != nullptr) {
      switch (message) {
        case WM_INPUT:
          node->OnInput(reinterpret_cast<HRAWINPUT>(lParam));
          break;  // the system frees the record in DefWindowProc
        case WM_INPUT_DEVICE_CHANGE:
          if (wParam == GIDC_REMOVAL) node->OnRemoval(reinterpret_cast<HANDLE>(lParam));
          return 0;
        // Runs on the listening thread when Release posts it. Removing the registration requires a
        // null target window, which is why the last field is nullptr.
        case WM_CLOSE: {
          RAWINPUTDEVICE removal{kGenericDesktopPage, kKeyboardUsage, RIDEV_REMOVE, nullptr};
          RegisterRawInputDevices(&removal, 1, sizeof removal);
          DestroyWindow(window);
          return 0;
        }
        case WM_DESTROY:
          // Makes GetMessageW return 0, which ends the loop in Listen and lets the join in Release
          // finish.
          PostQuitMessage(0);
          return 0;
        default:
          break;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void Listen(std::promise<void>& ready) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);  // fails harmlessly when an earlier watch registered it
    HWND window =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
    if (window != nullptr) {
      // Every keyboard, even while another window has the focus, and word of devices leaving.
      RAWINPUTDEVICE keyboards{kGenericDesktopPage, kKeyboardUsage,
                               RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, window};
      if (!RegisterRawInputDevices(&keyboards, 1, sizeof keyboards)) {
        // The error is read first because DestroyWindow may overwrite it.
        error_ = reader_link::SystemErrorText(GetLastError());
        DestroyWindow(window);
        window = nullptr;
      }
    } else {
      error_ = reader_link::SystemErrorText(GetLastError());
    }
    window_ = window;
    threadId_ = GetCurrentThreadId();
    // The window, thread id and error text must be set by now. ready lives on the constructor's
    // stack and must not be touched after this.
    ready.set_value();
    if (window == nullptr) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }

  void OnInput(HRAWINPUT input) {
    // Room for a keyboard's record; anything larger is not one.
    alignas(8) BYTE buffer[sizeof(RAWINPUT) + 64];
    UINT size = 0;
    // Checks the size before copying: in a 64-bit build a keyboard record needs 24 + 16 = 40 bytes
    // and the buffer holds 48 + 64 = 112.
    if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 ||
        size > sizeof buffer || size < sizeof(RAWINPUTHEADER) + sizeof(RAWKEYBOARD)) {
      return;
    }
    if (GetRawInputData(input, RID_INPUT, buffer, &size, sizeof(RAWINPUTHEADER)) !=
        static_cast<UINT>(size)) {
      return;
    }
    const auto* record = reinterpret_cast<const RAWINPUT*>(buffer);
    // Input sent by programs has no device.
    if (record->header.dwType != RIM_TYPEKEYBOARD || record->header.hDevice == nullptr) return;
    // Steady time, stamped before the path lookup, so neither a change of the system clock nor a
    // slow first lookup shifts this key's time.
    const auto time =
        std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
    // Asks the system for a device's path only on its first record; later ones use the cached
    // path, even an empty one.
    auto known = paths_.find(record->header.hDevice);
    if (known == paths_.end()) {
      known = paths_.emplace(record->header.hDevice, DeviceName(record->header.hDevice)).first;
    }
    const RawKey key{record->data.keyboard.MakeCode, record->data.keyboard.Flags,
                     record->data.keyboard.VKey};
    if (const auto event = feed_.Take(known->second, key, time)) {
      std::lock_guard lock(mutex_);
      events_.push_back(*event);
      changed_.notify_all();
    }
  }

  void OnRemoval(HANDLE device) {
    // Losing one of the reader's handles is enough, even if others remain. gone_ is never cleared,
    // so the node does not come back after this.
    for (HANDLE reader : readerHandles_) {
      if (reader != device) continue;
      std::lock_guard lock(mutex_);
      gone_ = true;
      error_ = reader_link::SystemErrorText(ERROR_DEVICE_NOT_CONNECTED);
      changed_.notify_all();
      return;
    }
  }

  // Used on the listening thread only.
  RawKeyFeed feed_;
  std::vector<HANDLE> readerHandles_;
  std::map<HANDLE, std::string> paths_;
  // Set before the constructor returns, then only read.
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<KeyEvent> events_;
  bool gone_ = false;
  std::string error_;
};

}  // namespace

std::unique_ptr<InputNode> MakeRawInputNode(std::vector<std::string> readerPaths,
                                            std::vector<HANDLE> readerHandles) {
  return std::make_unique<RawInputNode>(std::move(readerPaths), std::move(readerHandles));
}

// A named layout is refused with an error, while an empty name goes through with a note.
LayoutChoice ChooseLayout(std::string_view name) {
  LayoutChoice choice;
  if (!name.empty()) {
    choice.error = "layouts are compared on Linux only";
  } else {
    choice.note = "the layout is not compared on Windows";
  }
  return choice;
}

KeyboardOpening OpenReaderKeyboard(const reader_link::ReaderEntry& row,
                                   const std::atomic<bool>& stop) {
  KeyboardOpening opening;
  // Stands for the early return below, when no keyboard matches the reader; later steps overwrite
  // it.
  opening.failure = KeyboardFailure::kNoKeyboard;
  const auto keyboards = SystemKeyboards();
  std::vector<KeyboardDevice> devices;
  for (const auto& keyboard : keyboards) devices.push_back(keyboard.device);
  const auto paths = ReaderKeyboardPaths(row, devices);
  if (paths.empty()) return opening;
  std::vector<HANDLE> handles;
  for (const auto& keyboard : keyboards) {
    for (const auto& path : paths) {
      if (keyboard.device.path == path) handles.push_back(keyboard.handle);
    }
  }
  opening.node = paths.front();
  auto node = MakeRawInputNode(paths, std::move(handles));
  // A node exists even when its start failed, so Grab must be asked before the node is wrapped. On
  // failure, leaving this function destroys the node, which joins its thread.
  if (auto grabbed = node->Grab(); !grabbed) {
    opening.failure = KeyboardFailure::kOther;
    opening.reason = std::move(grabbed.reason);
    return opening;
  }
  opening.source = std::make_unique<NodeKeySource>(std::move(node), stop);
  opening.failure = KeyboardFailure::kNone;
  opening.note = KeysAlsoReachTheFocusedWindow();
  return opening;
}

}  // namespace key_watch
