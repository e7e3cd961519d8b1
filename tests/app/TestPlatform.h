#pragma once

#include "app/Platform.h"
#include "platform/freexl/FreexlWorkbookReader.h"
#include "platform/linux/SodiumSecretBox.h"
#include "platform/qt/QtRuntime.h"
#include "platform/qt/QtTcpServer.h"
#include "platform/sim/SimPlatform.h"

#include <filesystem>

class AnyPortTcpServer : public QtTcpServer {
public:
    bool listen(std::uint16_t, Events events) override { return QtTcpServer::listen(0, std::move(events)); }
};

// The real Qt runtime, so windows, timers and waits behave as in the program, and recording
// stand-ins for everything that would reach outside the test.
class TestPlatform : public Platform {
public:
    explicit TestPlatform(const std::filesystem::path& keyFolder)
        : m_secrets((keyFolder / "secret.key").string())
    {
    }

    Runtime& runtime() override { return m_runtime; }
    Clipboard& clipboard() override
    {
        return clipboardOverride != nullptr ? *clipboardOverride : sim.clipboard;
    }
    Shell& shell() override { return sim.shell; }
    Processes& processes() override { return sim.processes; }
    Power& power() override { return sim.power; }
    SingleInstance& singleInstance() override { return sim.singleInstance; }
    MailboxTransport& mailbox() override { return sim.mailbox; }
    SecretBox& secrets() override { return m_secrets; }
    WorkbookReader& workbooks() override { return m_workbooks; }
    Desktop* desktop() override { return withDesktop ? &sim.desktop : nullptr; }
    // Real loopback TCP, on a free port whatever the program asks for: tests run side by side.
    std::unique_ptr<TcpServer> createTcpServer() override { return std::make_unique<AnyPortTcpServer>(); }

    SimPlatform sim;
    bool withDesktop = true;                // false: a system without a desktop backend
    Clipboard* clipboardOverride = nullptr; // set before the program starts

private:
    QtRuntime m_runtime;
    SodiumSecretBox m_secrets;
    FreexlWorkbookReader m_workbooks{XD_WORKBOOK_HELPER};
};
