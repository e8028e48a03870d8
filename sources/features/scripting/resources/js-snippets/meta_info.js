/* Protocol meta info:
<NAME> pname </NAME>
<DESCRIPTION>
pdesc
</DESCRIPTION>
<VERSION> 0.0 </VERSION>
<AUTHOR_NAME> pauthor </AUTHOR_NAME>
<AUTHOR_URL> purl </AUTHOR_URL>
<HELP_URL> https://scripts.zelvaro.example/help </HELP_URL>
<COPYRIGHT> Copyright pauthor. All rights reserved. </COPYRIGHT>
<LICENSE> This script may be used and shared under the same terms as the public Zelvaro script collection. </LICENSE>
<RELEASE_NOTES>
V0.0:  Initial release.
</RELEASE_NOTES>
*/
