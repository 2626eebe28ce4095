#!/usr/bin/python3
"""Claude Code's command-line tool as far as Quorvello uses it: `mcp add --scope user <name> -- <command> [<arg>...]`
and `mcp remove --scope user <name>` keep the user's MCP servers in ~/.claude.json, as the real tool does. Each
call is logged to ~/claude-calls: its arguments, each in brackets, on one line. Anything else fails."""
import json
import os
import sys

home = os.environ["HOME"]
args = sys.argv[1:]
with open(os.path.join(home, "claude-calls"), "a", encoding="utf-8") as log:
    log.write("".join("[%s]" % arg for arg in args) + "\n")

path = os.path.join(home, ".claude.json")
try:
    with open(path, encoding="utf-8") as file:
        settings = json.load(file)
except FileNotFoundError:
    settings = {}
servers = settings.setdefault("mcpServers", {})
if args[:4] == ["mcp", "add", "--scope", "user"] and len(args) >= 7 and args[5] == "--" and args[4] not in servers:
    servers[args[4]] = {"type": "stdio", "command": args[6], "args": args[7:], "env": {}}
elif args[:4] == ["mcp", "remove", "--scope", "user"] and len(args) == 5 and args[4] in servers:
    del servers[args[4]]
else:
    sys.exit(1)
with open(path, "w", encoding="utf-8") as file:
    json.dump(settings, file, indent=2, sort_keys=True)
