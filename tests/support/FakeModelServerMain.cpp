// The scripted AWS model peers (Cognito, STS, Bedrock) as a program of their own, for the user
// journeys: the real tavo signs in and asks its model here while the journey says what the model
// answers.
//
// It prints "settings JSON" once it listens (the AI settings that point tavo here), then answers
// one command per line on standard input:
//   tool NAME JSON   the next model round calls the tool NAME with the input JSON ("ok")
//   tools JSON       the next model round calls several tools, in order: JSON is an array of
//                    {"name": NAME, "input": {...}} ("ok")
//   text TEXT        the next model round answers TEXT ("ok")
//   requests         prints how many model requests have come
// and ends when standard input closes. A bad line answers "error: ..." and the server goes on.
#include "support/AIModelFakes.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <string>
#include <thread>

namespace {

void answer(FakeAWS &aws, const std::string &line)
{
    const auto space = line.find(' ');
    const std::string command = line.substr(0, space);
    const QString rest = space == std::string::npos ? QString() : QString::fromStdString(line.substr(space + 1));
    if (command == "tool" && rest.contains(QLatin1Char(' '))) {
        const QString name = rest.section(QLatin1Char(' '), 0, 0);
        const QString input = rest.section(QLatin1Char(' '), 1);
        if (!nlohmann::json::accept(input.toStdString())) {
            std::cout << "error: the tool's input is no JSON" << std::endl;
            return;
        }
        aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockToolRoundStreamBody(
            QStringLiteral("Calling ") + name, QStringLiteral("sig"), QStringLiteral("tool-") + QString::number(aws.count("Model")),
            name, {input})));
        std::cout << "ok" << std::endl;
    } else if (command == "tools") {
        const nlohmann::json calls = nlohmann::json::parse(rest.toStdString(), nullptr, false);
        const bool wellFormed = calls.is_array() && !calls.empty()
            && std::all_of(calls.begin(), calls.end(), [](const nlohmann::json &call) {
                   return call.is_object() && call.contains("name") && call["name"].is_string() && call.contains("input")
                       && call["input"].is_object();
               });
        if (!wellFormed) {
            std::cout << "error: the tools are no array of {\"name\", \"input\"} objects" << std::endl;
            return;
        }
        const QString round = QString::number(aws.count("Model"));
        QList<ai_fakes::ScriptedToolUse> uses;
        for (const nlohmann::json &call : calls)
            uses.append({QStringLiteral("tool-%1-%2").arg(round).arg(uses.size()), QString::fromStdString(call["name"].get<std::string>()),
                         {QString::fromStdString(call["input"].dump())}});
        aws.enqueueModelAnswer(ai_fakes::bedrockStream(
            ai_fakes::bedrockToolsRoundStreamBody(QStringLiteral("Calling tools"), QStringLiteral("sig"), uses)));
        std::cout << "ok" << std::endl;
    } else if (command == "text" && !rest.isEmpty()) {
        aws.enqueueModelAnswer(ai_fakes::bedrockStream(ai_fakes::bedrockTextStreamBody({rest})));
        std::cout << "ok" << std::endl;
    } else if (command == "requests") {
        std::cout << aws.count("Model") << std::endl;
    } else {
        std::cout << "error: expected \"tool NAME JSON\", \"tools JSON\", \"text TEXT\" or \"requests\"" << std::endl;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    FakeAWS aws;
    const AIConfiguration settings = aws.configuration();
    const nlohmann::json json = {
        {AIConfiguration::regionKey.toStdString(), settings.region.toStdString()},
        {AIConfiguration::identityPoolIdKey.toStdString(), settings.identityPoolId.toStdString()},
        {AIConfiguration::roleArnKey.toStdString(), settings.roleArn.toStdString()},
        {AIConfiguration::cognitoEndpointKey.toStdString(), settings.cognitoEndpoint.toStdString()},
        {AIConfiguration::stsEndpointKey.toStdString(), settings.stsEndpoint.toStdString()},
        {AIConfiguration::bedrockEndpointKey.toStdString(), settings.bedrockEndpoint.toStdString()},
    };
    std::cout << "settings " << json.dump() << std::endl;
    // Standard input blocks; the server answers on the main thread meanwhile.
    std::thread reader([&aws] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.empty())
                continue;
            QMetaObject::invokeMethod(qApp, [&aws, line] { answer(aws, line); }, Qt::BlockingQueuedConnection);
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int code = application.exec();
    reader.join();
    return code;
}
