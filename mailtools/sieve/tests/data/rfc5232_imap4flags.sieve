# Flag large messages before they are kept.
if size :over 1M
        {
        addflag "$Big";
        }
