[playlist]
NumberOfEntries=2
File1=http://radio.example:8000/live
Title1=Station
Length1=-1
File2=live/b
Version=2
