// A second process for the single-instance and restart tests.
//   hand <folder> <name> <arguments...>  take the lock, or hand the arguments
//                                        to its holder: exit 0 handed, 2 took
//                                        the lock itself, 3 hand-over refused
//   hold <folder> <name>                 take the lock, say "held", keep it
//                                        until standard input ends
//   restart                              start this program again with "/restart"
//   /restart                             write the arguments to $INSTANCEHELPER_OUT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qel/instance.h"
#include "qel/text.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "/restart") == 0) {
    const char* out = std::getenv("INSTANCEHELPER_OUT");
    std::string temporary = std::string(out != nullptr ? out : "/dev/null") + ".part";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) {
      return 1;
    }
    std::fprintf(file, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i) {
      std::fprintf(file, "%s\n", argv[i]);
    }
    std::fclose(file);
    // Renamed into place whole, so the test never reads a part.
    return std::rename(temporary.c_str(), out) == 0 ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "restart") == 0) {
    QEL::IStringObject* restart = QELGetEmptyString()->clone();
    restart->assignBytes(QEL::kEncodingUtf8, "/restart", -1);
    QEL::IStringObject* arguments[] = {restart};
    QEL::LaunchRecord launch{1, arguments};
    QEL::tresult result = QELGetExecutableLoader()->startSelf(launch);
    restart->release();
    return result == QEL::kResultOk ? 0 : 1;
  }
  if (argc >= 4) {
    QELSetInstanceLockFolder(argv[2]);
    QEL::IIPCSemaphore* lock = QELCreateIPCSemaphore();
    QEL::tresult result = lock->create(argv[3]);
    int code = 1;
    if (std::strcmp(argv[1], "hand") == 0) {
      if (result == QEL::kResultOk) {
        code = 2;
      } else if (result == QEL::kResultFalse) {
        std::vector<const char*> handed(argv + 4, argv + argc);
        code = QELSendArgumentsToInstance(argv[3], handed.data(), int(handed.size()), 1) ? 0 : 3;
      }
    } else if (std::strcmp(argv[1], "hold") == 0 && result == QEL::kResultOk) {
      std::printf("held\n");
      std::fflush(stdout);
      char buffer[16];
      while (read(0, buffer, sizeof(buffer)) > 0) {
      }
      code = 0;
    }
    lock->release();
    return code;
  }
  return 1;
}
