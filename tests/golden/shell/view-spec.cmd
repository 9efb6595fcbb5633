%echo
echo hello world  
echo
echo	 	 spaced @link@text@ and <tags>
