// The loopback MongoDB server as a program of its own, for the user journeys: the real tavo
// talks to it over the wire while the journey reads back what was written.
//
// It prints "port N" once it listens, then answers one command per line on standard input:
//   insert DATABASE COLLECTION EXTENDED-JSON   stores a document ("ok")
//   dump DATABASE COLLECTION                   prints each document as compact Extended JSON
//                                              in stored order, then "end"
// and ends when standard input closes. A bad line answers "error: ..." and the server goes on.
#include "support/mongodb/MongoWireTestServer.h"

#include <bson/bson.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string compactJSON(const bson_t *document)
{
    size_t length = 0;
    char *text = bson_as_relaxed_extended_json(document, &length);
    std::string json(text, length);
    bson_free(text);
    return json;
}

void answer(MongoWireTestServer &server, const std::string &line)
{
    std::istringstream words(line);
    std::string command, database, collection;
    words >> command >> database >> collection;
    if (command == "insert" && !collection.empty()) {
        std::string json;
        std::getline(words >> std::ws, json);
        server.insertJSON(database, collection, QString::fromStdString(json));
        std::cout << "ok" << std::endl;
    } else if (command == "dump" && !collection.empty()) {
        for (const BsonDocument &document : server.documents(database, collection))
            std::cout << compactJSON(document.get()) << '\n';
        std::cout << "end" << std::endl;
    } else {
        std::cout << "error: expected \"insert DATABASE COLLECTION JSON\" or \"dump DATABASE COLLECTION\"" << std::endl;
    }
}

} // namespace

int main()
{
    MongoWireTestServer server;
    std::cout << "port " << server.port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        try {
            answer(server, line);
        } catch (const std::exception &error) {
            std::cout << "error: " << error.what() << std::endl;
        }
    }
    return 0;
}
