require ["envelope", "fileinto"];

if address :is :all "from" "tim@example.com" {
    discard;
}

if envelope :all :is "from" "tim@example.com" {
    discard;
}

if not exists ["From","Date"] {
    discard;
}

if header :contains :comparator "i;octet" "Subject" "MAKE MONEY FAST" {
    discard;
}

if allof (header :contains "From" "Cornell", header :contains "Date" "Tue") {
    fileinto "cornell";
}

if anyof (false, true) {
    keep;
}

if header :is ["X-Caffeine"] [""] {
    keep;
}

if size :over 500K {
    discard;
}

if address :domain :is "from" "example.com" {
    keep;
    stop;
}
