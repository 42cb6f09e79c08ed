#pragma once

#include "services/docker/DockerContainerDiscoveryService.h"
#include "support/ScopedSetUp.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

// A docker client stand-in in a folder of its own: "ps" lists three ids and "inspect" prints the
// recorded inspection output, or, by mode, the daemon's real error texts ("down", "denied",
// "other"), a hang, a listing two seconds late ("slow"), an empty listing ("empty"), undecodable
// output ("garbage") or ids that look like options ("dashed"). Every call is logged with the
// DOCKER_HOST it saw.
class ScriptedDocker {
public:
    ScriptedDocker()
    {
        setInspectOutput("[]");
        writeScript("#!/bin/sh\n"
                    "echo \"$DOCKER_HOST|$*\" >> \"" + folder.filePath("calls.log") + "\"\n"
                    "mode=$(cat \"" + folder.filePath("mode") + "\" 2>/dev/null)\n"
                    "case \"$1\" in\n"
                    "  context) echo '<no value>'; exit 0 ;;\n"
                    "esac\n"
                    "case \"$mode\" in\n"
                    "  down) echo 'Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?' >&2; exit 1 ;;\n"
                    "  denied) echo 'permission denied while trying to connect to the Docker daemon socket at unix:///var/run/docker.sock: Get \"http://%2Fvar%2Frun%2Fdocker.sock/v1.24/containers/json?all=1\": dial unix /var/run/docker.sock: connect: permission denied' >&2; exit 1 ;;\n"
                    "  other) printf 'Error response from daemon: no such object\\nsecond line\\n' >&2; exit 3 ;;\n"
                    "  hang) exec sleep 30 ;;\n"
                    "  slow) [ \"$1\" = ps ] && sleep 2 ;;\n"
                    "  empty) exit 0 ;;\n"
                    "  garbage) [ \"$1\" = ps ] && { echo abc; exit 0; }; echo 'not json'; exit 0 ;;\n"
                    "  dashed) [ \"$1\" = ps ] && { printf '%s\\n' --format={{.Config}} -f 5c1f0e8a2b7d; exit 0; } ;;\n"
                    "esac\n"
                    "case \"$1\" in\n"
                    "  ps) printf '5c1f0e8a2b7d\\n9a8b7c6d5e4f\\r\\n00aa11bb22cc\\n\\n' ;;\n"
                    // Like the real client: a word starting with a dash before "--" is an option.
                    "  inspect) shift\n"
                    "    for word in \"$@\"; do\n"
                    "      [ \"$word\" = -- ] && break\n"
                    "      case \"$word\" in -*) echo \"unknown flag: $word\" >&2; exit 125 ;; esac\n"
                    "    done\n"
                    "    cat \"" + folder.filePath("inspect.json") + "\" ;;\n"
                    "esac\n");
        dockerHost.emplace("DOCKER_HOST", std::nullopt);
    }

    void setInspectOutput(const QByteArray &json)
    {
        QFile inspect(folder.filePath("inspect.json"));
        if (inspect.open(QIODevice::WriteOnly))
            inspect.write(json);
    }
    void setMode(const char *mode)
    {
        QFile file(folder.filePath("mode"));
        if (file.open(QIODevice::WriteOnly))
            file.write(mode);
    }
    QStringList calls() const
    {
        QFile log(folder.filePath("calls.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Finds only this client; the default socket is left alone unless the caller sets one.
    DockerContainerDiscoveryService service() const { return DockerContainerDiscoveryService(QStringList{folder.path()}); }

    QTemporaryDir folder;
    std::optional<ScopedEnvironmentVariable> dockerHost;

private:
    void writeScript(const QString &text)
    {
        QFile script(folder.filePath("docker"));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(text.toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};
