// The one executable of Quorvello: the menu-bar app, the command-line tool and the MCP server. Each role is
// chosen here before anything else runs.
int main()
{
    return 0;
}
