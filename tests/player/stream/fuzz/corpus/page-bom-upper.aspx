
<ASX VERSION="3.0">
<TITLE>Channels & radio</TITLE>
<ENTRY><REF HREF="mms://203.0.113.7/TV1"/></ENTRY>
<ENTRY><REF HREF="http://203.0.113.7/TV1?id=1&amp;q=2"/></ENTRY>
</ASX>
