# The program's own verification runs. Each checks the exit status and the lines it prints.
