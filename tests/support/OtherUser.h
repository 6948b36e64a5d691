// Runs a part of a test as another user: in a forked child whose real, effective and saved
// user and group ids are the given ones (and no supplementary groups), so that every check the
// kernel makes is that user's. Only the superuser can do it. The child answers with a text,
// empty when everything went as it should, else what did not; the parent gets it back.
#pragma once

#include <functional>
#include <string>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plakora::testutil {

// Ids no account of the test machine has: nothing of theirs is the test's.
inline constexpr uid_t kOtherUid = 47011;
inline constexpr uid_t kThirdUid = 47012;

inline std::string RunAsUser(uid_t Uid, const std::function<std::string()>& Work)
{
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe to the child";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "no child";
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        const gid_t gid = gid_t(Uid);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(Uid, Uid, Uid) != 0)
            answer = "the child cannot become the other user";
        else
            answer = Work();
        for (size_t done = 0; done < answer.size();) {
            const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer += " (the child did not end)";
    return answer;
}

} // namespace plakora::testutil
