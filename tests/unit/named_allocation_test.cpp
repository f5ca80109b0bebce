#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "num_bib/num_bib.h"
#include "unit/child_process.h"

namespace {

const std::string kText = "Memory allocation error. Not enough memory for allocation: ";

// Sets a 1 GiB limit on the address space, as the "memory exhausted" case does.
void limit_address_space() {
    rlimit lim{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &lim);
}

// Whether that limit turns a 2 GiB request into a refusal here. It does not under an
// emulator such as qemu-user, which keeps the limit from the guest, nor with
// AddressSanitizer, whose allocator reserves its own address space.
bool address_space_limit_holds() {
    return run_in_child([] {
               limit_address_space();
               void *volatile p = std::malloc(size_t{1} << 31);  // kept: the request must be made
               if (!p) _exit(7);
               std::free(p);
           }).status == 7;
}

}  // namespace

TEST(NamedAllocation, ZeroCountsGiveValidEmptyArrays) {
    int *v = New_iVector(0, "zero");
    ASSERT_NE(v, nullptr);
    Delete_iVector(v);
    float **m = New_fMatrix(0, -5, "rows zero");
    ASSERT_NE(m, nullptr);
    Delete_fMatrix(0, m);
    int ***b = New_iBlock(3, 0, 7, "planes only");
    ASSERT_NE(b, nullptr);
    for (int p = 0; p < 3; p++) EXPECT_NE(b[p], nullptr);
    Delete_iBlock(3, 0, b);
}

TEST(NamedAllocation, MatricesAndBlocksAreAddressableEverywhere) {
    unsigned char **c = New_cMatrix(256, 256, "table");
    for (int r = 0; r < 256; r++)
        for (int k = 0; k < 256; k++) c[r][k] = static_cast<unsigned char>(r ^ k);
    EXPECT_EQ(c[255][1], 254);
    Delete_cMatrix(256, c);
    int ***b = New_iBlock(2, 3, 4, "block");
    for (int p = 0; p < 2; p++)
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 4; k++) b[p][r][k] = p * 100 + r * 10 + k;
    EXPECT_EQ(b[1][2][3], 123);
    Delete_iBlock(2, 3, b);
    uint16_t **s = New_sMatrix(2, 2, "s");
    s[1][1] = 65535;
    EXPECT_EQ(s[1][1], 65535);
    Delete_sMatrix(2, s);
    double **d = New_dMatrix(1, 1, "d");
    Delete_dMatrix(1, d);
    int **i = New_iMatrix(1, 1, "i");
    Delete_iMatrix(1, i);
    Delete_bVector(New_bVector(3, "b"));
    Delete_dVector(New_dVector(3, "d"));
    Delete_cVector(New_cVector(3, "c"));
    Delete_sVector(New_sVector(3, "s"));
    Delete_fVector(New_fVector(3, "f"));
}

TEST(NamedAllocation, DeleteOfNullDoesNothing) {
    Delete_iVector(nullptr);
    Delete_fMatrix(4, nullptr);
    Delete_iBlock(2, 2, nullptr);
    // A matrix with a null row is released around it.
    int **m = New_iMatrix(3, 2, "m");
    delete[] m[1];
    m[1] = nullptr;
    Delete_iMatrix(3, m);
}

TEST(NamedAllocation, GetmessageOnlyFillsCodeOne) {
    auto r = run_in_child([] {
        std::printf("[%s]", getmessage(7));
        std::printf("[%s]", getmessage(1));
        std::printf("[%s]", getmessage(0));
    });
    EXPECT_EQ(r.status, 42);
    EXPECT_EQ(r.out, "[][" + kText + "][" + kText + "]");
    EXPECT_EQ(std::strlen(getmessage(1)), 59u);
}

TEST(NamedAllocation, FailuresPrintTheNameAndEndWithStatusOne) {
    struct Case {
        const char *what;
        void (*fn)();
        const char *name;
    };
    // clang-format off
    const Case cases[] = {
        {"negative vector", [] { New_fVector(-1, "correlation: sum"); }, "correlation: sum"},
        {"negative columns", [] { New_cMatrix(2, -3, "quelta: rescale_rs"); }, "quelta: rescale_rs"},
        {"memory exhausted",
         [] {
             limit_address_space();
             New_dVector(2147483647, "huge");
         },
         "huge"},
        {"negative block rows", [] { New_iBlock(2, -1, 3, "blk"); }, "blk"},
    };
    // clang-format on
    const bool limit_holds = address_space_limit_holds();
    if (!limit_holds) std::printf("memory exhausted: not run, the address-space limit does not hold here\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "memory exhausted" && !limit_holds) continue;
        auto r = run_in_child(c.fn);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kText + c.name + "\n");
    }
    // The exact line of the failure text and a 16-character name.
    auto r = run_in_child([] { New_fVector(-1, "correlation: sum"); });
    EXPECT_EQ(r.out.size(), 59u + 16u + 1u);
}

TEST(NamedAllocation, ExitHandlersRunOnFailure) {
    auto r = run_in_child([] {
        std::atexit([] { std::printf("handler\n"); });
        New_iVector(-5, "x");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kText + "x\nhandler\n");
}

TEST(NamedAllocation, TwoWorkersFailingAtOnceGiveOneLineAndStatusOne) {
    auto r = run_in_child([] {
        std::thread a([] { New_iVector(-1, "worker"); });
        std::thread b([] { New_iVector(-1, "worker"); });
        a.detach();
        b.detach();
        // The main thread ends the process once a worker has reported.
        for (int i = 0; i < 5000 && !nb_failure_pending(); i++) usleep(1000);
        usleep(20000);
        nb_end_if_failed();
        _exit(3);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kText + "worker\n");
}
