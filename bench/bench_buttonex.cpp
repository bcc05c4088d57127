// Figures for the skinned button: one full composition, and what a pointer resting on a button,
// or on its right edge (off the widget but inside the control's box), costs compared with one
// resting on the window background.
#include "controls/buttonex/buttondesign.h"
#include "controls/buttonex/buttonex.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

struct SaveWindow {
    QWidget window;
    ButtonEx* button;
    SaveWindow()
    {
        window.resize(200, 100);
        button = new ButtonEx(&window);
        button->setObjectName(QStringLiteral("Command1"));
        button->move(20, 20);
        readButtonDesign(&window, QStringLiteral(":/design/eBay"));
    }
};

void BM_ComposeSkinnedButton(benchmark::State& state)
{
    SaveWindow w;
    int value = 1;
    for (auto _ : state) {
        value = value == 1 ? 2 : 1; // each Value change composes the whole image once
        w.button->setValue(value);
        benchmark::DoNotOptimize(w.button->image().constBits());
    }
}
BENCHMARK(BM_ComposeSkinnedButton);

// What a window pays for its buttons before they are shown: made, set up from its stored design
// (every setter asks for a redraw), then each image composed once, as the first paint does.
void BM_ButtonsFromDesignToFirstImage(benchmark::State& state)
{
    int requests = 0;
    for (auto _ : state) {
        QWidget window;
        QList<ButtonEx*> buttons;
        for (const char* name : {"Command1", "ButtonEx1"}) {
            auto* b = new ButtonEx(&window);
            b->setObjectName(QLatin1String(name));
            buttons << b;
        }
        readButtonDesign(&window, QStringLiteral(":/design/eBay"));
        requests = 0;
        for (ButtonEx* b : buttons) {
            requests += b->compositionCount();
            benchmark::DoNotOptimize(b->image().constBits());
        }
    }
    state.counters["redraw_requests"] = requests;
    state.counters["images_composed"] = 2;
}
BENCHMARK(BM_ButtonsFromDesignToFirstImage)->Unit(benchmark::kMicrosecond);

// Counts the timer events of the whole application.
class TimerCounter : public QObject {
public:
    long timers = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Timer)
            ++timers;
        return false;
    }
};

void restingPointer(benchmark::State& state, QPoint spot)
{
    SaveWindow w;
    w.window.show();
    (void)QTest::qWaitForWindowExposed(&w.window);
    QTest::mouseMove(&w.window, spot - QPoint(2, 0));
    QTest::mouseMove(&w.window, spot - QPoint(1, 0));
    QTest::mouseMove(&w.window, spot);
    TimerCounter counter;
    const int compositions = w.button->compositionCount();
    qApp->installEventFilter(&counter);
    const std::clock_t cpu0 = std::clock();
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double cpuMs = double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
    qApp->removeEventFilter(&counter);
    state.counters["cpu_ms"] = cpuMs;
    state.counters["timer_events"] = double(counter.timers);
    state.counters["compositions"] = double(w.button->compositionCount() - compositions);
    state.counters["over_look"] = w.button->CurrentState() == ButtonEx::StateOver ? 1 : 0;
}

void BM_PointerRestingOnButton(benchmark::State& state)
{
    restingPointer(state, QPoint(30, 30));
}
BENCHMARK(BM_PointerRestingOnButton)->Iterations(1)->Unit(benchmark::kMillisecond);

// The 55-pixel button at x = 20: x = 75 is its right edge, watched through the window's moves.
void BM_PointerRestingOnButtonEdge(benchmark::State& state)
{
    restingPointer(state, QPoint(75, 30));
}
BENCHMARK(BM_PointerRestingOnButtonEdge)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PointerRestingOnBackground(benchmark::State& state)
{
    restingPointer(state, QPoint(150, 80));
}
BENCHMARK(BM_PointerRestingOnBackground)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
