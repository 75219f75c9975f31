[0][20]Two|lines
[20][22]sample
[60][120]end