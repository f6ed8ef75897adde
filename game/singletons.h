// The game's global objects, built in the order start-up needs them and torn
// down in reverse: the program's entry and the benchmarks that run the whole
// application share them.
#pragma once

#include <memory>

class AssetRegistry;
class D3DDisplay;
class GameApp;
class PhysicsWorld;
class SockNetwork;

class GameSingletons {
public:
    // The application object opens the log, so what follows it may log;
    // the system description is gathered last (it measures the processor).
    GameSingletons();
    ~GameSingletons();
    GameSingletons(const GameSingletons &) = delete;
    GameSingletons &operator=(const GameSingletons &) = delete;

private:
    std::unique_ptr<AssetRegistry> assets_;
    std::unique_ptr<D3DDisplay> display_;
    std::unique_ptr<SockNetwork> network_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<GameApp> app_;
};
