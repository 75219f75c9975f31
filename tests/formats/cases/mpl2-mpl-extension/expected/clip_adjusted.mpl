[13][33]Two|lines
[33][35]sample
[73][133]end