// The window keeps answering while a long recording loads: a paint and the close box are
// handled while the worker is held inside its reading, and an output started after the load
// waits for it; the worker's input is kept and handled after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/background_work.h"
#include "app/main_window.h"
#include "tests/support/window_fixture.h"

namespace spl {
namespace {

using test::WindowFixture;

// A recording of the given hours, 8 kHz mono 16-bit, whose samples are a hole of zeros.
std::string WriteSparseRecording(const WindowFixture& f, const std::string& name, double hours) {
  std::string path = f.temp.path() + "/" + name;
  test::WavLayout layout;
  layout.channels = 1;
  layout.sampleRate = 8000;
  const uint64_t dataBytes = static_cast<uint64_t>(hours * 3600.0) * 8000u * 2u;
  std::vector<uint8_t> header = test::BuildWav(layout, {});
  // The data chunk's size and the RIFF size as the whole file would give them.
  auto put32 = [&header](size_t at, uint64_t v) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(header.size() - 4, dataBytes);
  put32(4, header.size() - 8 + dataBytes);
  EXPECT_TRUE(test::WriteBytes(path, header));
  int fd = ::open(path.c_str(), O_WRONLY);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(header.size() + dataBytes)), 0);
  ::close(fd);
  return path;
}

// Files whose reads after the first (the header) are held until the gate opens; a read
// held when it opens can be made to fail, as the reading of an abandoned load does.
class GatedFiles : public FileOps {
 public:
  explicit GatedFiles(FileOps* files) : files_(files) {}

  void OpenGate(bool failHeldReads) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    failHeld_ = failHeldReads;
    changed_.notify_all();
  }
  // Waits until a read is held at the gate (or the gate is open).
  bool WaitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_ > 0 || open_; });
    return held_ > 0;
  }

  int OpenRead(const std::string& path) override { return files_->OpenRead(path); }
  int CreateWrite(const std::string& path) override { return files_->CreateWrite(path); }
  int64_t ReadAt(int handle, uint64_t offset, void* buffer, size_t byteCount) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (++reads_ > 1 && !open_) {
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --held_;
        if (failHeld_) return -1;
      }
    }
    return files_->ReadAt(handle, offset, buffer, byteCount);
  }
  bool WriteAt(int handle, uint64_t offset, const void* buffer, size_t byteCount) override {
    return files_->WriteAt(handle, offset, buffer, byteCount);
  }
  int64_t CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset,
                    size_t byteCount) override {
    return files_->CopyRange(from, fromOffset, to, toOffset, byteCount);
  }
  int64_t SizeOf(int handle) override { return files_->SizeOf(handle); }
  bool Close(int handle) override { return files_->Close(handle); }
  bool Remove(const std::string& path) override { return files_->Remove(path); }
  bool Rename(const std::string& from, const std::string& to) override {
    return files_->Rename(from, to);
  }
  bool Identify(const std::string& path, FileIdentity* identity) override {
    return files_->Identify(path, identity);
  }
  bool StampOf(int handle, FileStamp* stamp) override { return files_->StampOf(handle, stamp); }
  bool Sync(int handle) override { return files_->Sync(handle); }
  bool SyncFolder(const std::string& folder) override { return files_->SyncFolder(folder); }
  int CreateUnnamed(const std::string& folder) override { return files_->CreateUnnamed(folder); }
  bool LinkUnnamed(int handle, const std::string& path) override {
    return files_->LinkUnnamed(handle, path);
  }

 private:
  FileOps* files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int reads_ = 0;
  int held_ = 0;  // reads waiting at the gate now
  bool open_ = false;
  bool failHeld_ = false;
};

// The main loop over what the queue holds. Before each message after the first, notes
// whether the worker's reading was held at the gate, i.e. whether the message was handled
// during the load; the gate opens just before the message `gateMessage` is handled.
std::vector<bool> RunLoop(WindowFixture& f, GatedFiles& gate, const Message& gateMessage,
                          bool failHeldReads) {
  std::vector<bool> duringLoad;
  Message message;
  bool first = true;
  while (!f.app->quitRequested && NextMessage(f.app.get(), f.hp.platform, &message)) {
    const bool input =
        message.id == kMsgPaint || message.id == kMsgClose || message.id == kMsgCommand;
    if (input && !first) duringLoad.push_back(gate.WaitUntilHeld());
    if (input) first = false;
    if (message.id == gateMessage.id && message.wParam == gateMessage.wParam) {
      gate.OpenGate(failHeldReads);
    }
    MainWindowProc(f.app.get(), f.hp.platform, message);
  }
  gate.OpenGate(false);
  return duringLoad;
}

TEST(LongLoad, PaintAndCloseAreHandledWhileAFourHourRecordingLoads) {
  WindowFixture f;
  std::string path = WriteSparseRecording(f, "four hours.wav", 4.0);
  ASSERT_EQ(f.Create(), kCreated);
  GatedFiles gate(&f.hp.files);
  f.hp.platform.files = &gate;
  f.hp.ui.dialogAnswers.push_back(path);

  f.hp.queue.Post(Message{kMsgCommand, kCmdOpen, 0});
  f.hp.queue.Post(Message{kMsgPaint, 0, 0});
  f.hp.queue.Post(Message{kMsgClose, 0, 0});
  // The worker is held in its reading while the paint and the close go through the window;
  // the reading it was held in fails as the close abandons the load.
  const int updatesBefore = f.hp.ui.updates;
  std::vector<bool> duringLoad = RunLoop(f, gate, Message{kMsgClose, 0, 0}, true);

  EXPECT_EQ(duringLoad, (std::vector<bool>{true, true}));  // the paint, then the close
  EXPECT_GT(f.hp.ui.updates, updatesBefore);  // the paint showed the window
  EXPECT_TRUE(f.app->quitRequested);
  EXPECT_TRUE(test::FileExists(f.ConfigFile()));  // the quit path ran
  // The abandoned load leaves no source and shows nothing of its failure.
  EXPECT_FALSE(f.app->envelope.present);
  EXPECT_TRUE(f.app->source.path.empty());
  EXPECT_TRUE(f.hp.ui.boxes.empty());
  EXPECT_FALSE(WorkRunning(*f.app));
}

TEST(LongLoad, InputDuringTheLoadIsHandledAfterIt) {
  WindowFixture f;
  std::string path = WriteSparseRecording(f, "one hour.wav", 1.0);
  ASSERT_EQ(f.Create(), kCreated);
  GatedFiles gate(&f.hp.files);
  f.hp.platform.files = &gate;
  f.hp.ui.dialogAnswers.push_back(path);

  f.hp.queue.Post(Message{kMsgCommand, kCmdOpen, 0});
  // The version box during the load: kept, and shown once the source is loaded.
  f.hp.queue.Post(Message{kMsgCommand, kCmdVersion, 0});
  std::vector<bool> duringLoad = RunLoop(f, gate, Message{kMsgCommand, kCmdVersion, 0}, false);

  // Taken during the load and kept, then taken again from the kept input after it.
  EXPECT_EQ(duringLoad, (std::vector<bool>{true, false}));
  ASSERT_TRUE(f.app->envelope.present);
  EXPECT_EQ(f.app->source.path, path);
  EXPECT_EQ(f.app->view.length, 720000);
  EXPECT_EQ(f.hp.ui.menuStates[kCmdJoinedOutput], kMenuEnabled);
  EXPECT_EQ(f.hp.ui.boxes.size(), 1u);  // the version box, after the load
  EXPECT_FALSE(WorkRunning(*f.app));
}

TEST(LongLoad, InputKeptBehindASecondOpenWaitsForThatOpenToo) {
  WindowFixture f;
  std::string first = WriteSparseRecording(f, "first.wav", 1.0);
  std::string second = WriteSparseRecording(f, "second.wav", 0.5);
  ASSERT_EQ(f.Create(), kCreated);
  f.hp.ui.dialogAnswers.push_back(first);
  f.hp.ui.dialogAnswers.push_back(second);

  // Both kept commands come after the first Open; the version box after the second.
  f.hp.queue.Post(Message{kMsgCommand, kCmdOpen, 0});
  f.hp.queue.Post(Message{kMsgCommand, kCmdOpen, 0});
  f.hp.queue.Post(Message{kMsgCommand, kCmdVersion, 0});
  Message message;
  while (NextMessage(f.app.get(), f.hp.platform, &message)) {
    MainWindowProc(f.app.get(), f.hp.platform, message);
  }

  EXPECT_EQ(f.app->source.path, second);
  EXPECT_EQ(f.app->view.length, 360000);
  EXPECT_EQ(f.hp.ui.dialogsShown, 2);
  EXPECT_EQ(f.hp.ui.boxes.size(), 1u);  // the version box was not lost
  EXPECT_FALSE(WorkRunning(*f.app));
}

}  // namespace
}  // namespace spl
