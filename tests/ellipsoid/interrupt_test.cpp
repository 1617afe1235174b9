// An interrupt request (Ctrl-C, SIGTERM) ends the interior point and the
// ellipsoid iterations at the head of their next iteration, and the first
// swarm's set-up passes that on as its own result.
#include "core/interrupt.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "core/records.h"
#include "ellipsoid/inscribed_ellipsoid.h"
#include "ellipsoid/interior_point.h"
#include "population/inscribed_draw.h"
#include "tests/support/random_polytope.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;
using testing_polytopes::random_polytope;

// The stop request of the solves below, which the alarm sets.
StopFlag the_stop;
void on_alarm(int) { the_stop.request(); }

// Requests an interrupt from a signal handler, as the driver's trap does,
// `delay_us` microseconds after construction.
class AlarmedInterrupt {
 public:
  explicit AlarmedInterrupt(long delay_us) {
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    itimerval timer{};
    timer.it_value.tv_usec = delay_us;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~AlarmedInterrupt() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  AlarmedInterrupt(const AlarmedInterrupt&) = delete;
  AlarmedInterrupt& operator=(const AlarmedInterrupt&) = delete;

 private:
  struct sigaction previous_ {};
};

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override { the_stop.clear(); }
  void TearDown() override { the_stop.clear(); }

  struct System {
    Polytope p;
    std::vector<double> G, h;
  };
  static System random_system(unsigned seed, int n, int cuts) {
    std::mt19937 gen(seed);
    System s{random_polytope(gen, n, cuts), {}, {}};
    s.G = s.p.stacked_matrix();
    s.h = s.p.stacked_rhs();
    return s;
  }
  static int interior_point(const System& s, std::vector<double>& x) {
    x.assign(s.p.n, 0.0);
    return find_interior_point(s.p.rows(), s.p.n, s.G.data(), s.h.data(), 80, 1e-8, x.data(), stop_on(&the_stop));
  }
  static int ellipsoid(const System& s, const std::vector<double>& x0, std::string& printed) {
    std::vector<double> c(s.p.n), E2(static_cast<std::size_t>(s.p.n) * s.p.n);
    Transcript said;
    const int status = max_volume_ellipsoid(s.p.rows(), s.p.n, s.G.data(), s.h.data(), x0.data(),
                                            80.0, 1e-6, c.data(), E2.data(), NewtonForm::by_rows,
                                            stop_on(&the_stop), said.messages());
    printed = said.text;
    return status;
  }
};

TEST_F(InterruptTest, PendingRequestStopsBothSolversBeforeTheirFirstIteration) {
  const System s = random_system(3, 4, 10);
  std::vector<double> x0;
  std::string printed;
  the_stop.request();
  EXPECT_EQ(interior_point(s, x0), kInteriorInterrupted);
  EXPECT_EQ(ellipsoid(s, s.p.inside, printed), kEllipsoidInterrupted);
  EXPECT_EQ(printed, "");

  the_stop.clear();
  ASSERT_EQ(interior_point(s, x0), 0);
  EXPECT_EQ(ellipsoid(s, x0, printed), 0);
}

// The request arrives while the iterations run: each of these solves takes
// many times the delay.
TEST_F(InterruptTest, RequestDuringTheIterationsEndsThem) {
  {
    const System s = random_system(5, 20, 50000);
    std::vector<double> x0;
    const AlarmedInterrupt alarm(20000);
    EXPECT_EQ(interior_point(s, x0), kInteriorInterrupted);
  }
  the_stop.clear();
  {
    const System s = random_system(6, 10, 980);
    std::string printed;
    const AlarmedInterrupt alarm(20000);
    EXPECT_EQ(ellipsoid(s, s.p.inside, printed), kEllipsoidInterrupted);
    EXPECT_EQ(printed, "");
  }
}

// Pending at the start, or arriving during the solves of a set-up that
// takes many times the delay.
TEST_F(InterruptTest, SetupPassesTheInterruptOnWithoutRecovery) {
  for (const bool pending : {true, false}) {
    SCOPED_TRACE(pending ? "pending" : "arriving");
    the_stop.clear();
    const System s = pending ? random_system(7, 3, 6) : random_system(8, 10, 980);
    InscribedDraw draw;
    if (pending) the_stop.request();
    const AlarmedInterrupt alarm(pending ? 0 : 30000);
    Transcript said;
    const Constraints problem{s.p.n, s.p.lb.data(), s.p.ub.data(), s.p.m, s.p.A.data(), s.p.b.data()};
    const int status = setup_inscribed_draw(problem, 0, draw, stop_on(&the_stop), said.messages());
    EXPECT_EQ(said.text, "Generating ellipsoid\n");
    EXPECT_EQ(status, kSetupInterrupted);
    EXPECT_TRUE(draw.c.empty() && draw.L.empty());
  }
}

}  // namespace
}  // namespace ostrel
